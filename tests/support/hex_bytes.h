#pragma once

#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"

namespace corvana::test {

// Bytes written as hexadecimal pairs, spaces between them allowed: "FF 01 00".
ByteVector HexBytes(std::string_view text);
// The other way round, for messages that show what differs.
std::string HexText(ByteView bytes);

}  // namespace corvana::test
