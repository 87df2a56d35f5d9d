#include "display/metadata/tree_form.h"

#include <algorithm>
#include <limits>

namespace corvana::meta_tree {

uint32_t Unsigned(const CSerializationInfo& info, std::string_view name) {
  // A negative value wraps as a signed one would.
  const int64_t value =
      std::clamp<int64_t>(ParseInt64(info.GetValue(name)), std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<uint32_t>::max());
  return static_cast<uint32_t>(value);
}

}  // namespace corvana::meta_tree
