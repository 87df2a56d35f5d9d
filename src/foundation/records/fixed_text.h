#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvana {

// A record's text field of Size bytes: at most Size - 1 characters and a NUL. Longer text is cut.
template <size_t Size>
class FixedText {
 public:
  FixedText& operator=(std::string_view text) {
    const size_t length = std::min(text.size(), Size - 1);
    std::char_traits<char>::move(characters_.data(), length ? text.data() : "", length);
    std::fill(characters_.begin() + length, characters_.end(), '\0');
    return *this;
  }

  const char* CStr() const { return characters_.data(); }
  std::string_view View() const { return CStr(); }
  std::string Str() const { return CStr(); }
  bool Empty() const { return characters_[0] == '\0'; }

 private:
  std::array<char, Size> characters_{};
};

// Names a device in the manager, in commands and in records. For a camera it is the stream key,
// which may hold the user name and the password.
using DeviceKey = FixedText<512>;

}  // namespace corvana
