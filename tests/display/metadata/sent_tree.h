#pragma once

// Trees as the metadata tests read and write them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/serialization_info.h"

namespace corvana::test {

// A written tree in one line, values in their order and children in brackets:
// "Meta(Version=1 Time=)[MetaItems[...]]".
std::string Outline(const CSerializationInfo& node);

// The written tree as a source hands it over, its value names in lower case.
std::unique_ptr<CSerializationInfo> AsSent(const CSerializationInfo& written);

// Writes the object and reads the sent tree into a new one.
template <typename Object>
Object RoundTrip(const Object& object) {
  CSerializationInfo written;
  object.Serialize(written);
  Object read;
  read.Deserialize(*AsSent(written));
  return read;
}

// A node built by hand: values as name, value pairs.
struct NodeShape {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<NodeShape> children;
};
std::unique_ptr<CSerializationInfo> Build(const NodeShape& shape);

}  // namespace corvana::test
