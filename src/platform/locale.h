#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace corvana::platform {

// The user's short date format in Windows notation, such as "dd.MM.yyyy".
std::string ShortDateFormat();

std::optional<std::tm> LocalTime(std::time_t time);

}  // namespace corvana::platform
