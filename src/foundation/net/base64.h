#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"

namespace corvana {

// Base64 with the standard alphabet and "=" padding, for Basic credentials, tunnelled requests and
// the parameter sets of a session description. Any thread.
std::string Base64Encode(ByteView data);

// Decodes groups of four characters up to the first padded group and ignores what follows it, such
// as the attributes after a parameter set. Nothing when a group holds a character outside the
// alphabet or is cut short by the end of the text.
std::optional<ByteVector> Base64Decode(std::string_view text);

}  // namespace corvana
