#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// A node of the tree that objects write themselves into and read themselves from: a name, named
// text values in the order of adding, a first child and a next sibling. A node owns its child and
// the siblings after it. One thread at a time.
class CSerializationInfo {
 public:
  CSerializationInfo() = default;
  ~CSerializationInfo();

  CSerializationInfo(const CSerializationInfo&) = delete;
  CSerializationInfo& operator=(const CSerializationInfo&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }

  void AddValue(std::string_view name, std::string_view text);
  void AddValueInt(std::string_view name, int32_t value);
  void AddValueDouble(std::string_view name, double value);
  void AddColor(uint32_t value);

  // Names are matched exactly, and the first value of a name counts. -1, and empty, without one.
  int32_t FindIndex(std::string_view name) const;
  std::string_view GetValue(std::string_view name) const;
  const std::vector<std::string>& Values() const { return values_; }
  // The positions in Values of each name's values.
  const auto& Index() const { return index_; }

  // The first child, made when there is none.
  CSerializationInfo& GetChild();
  // A new node at the end of the chain that starts here.
  CSerializationInfo& AddSibling();

  const CSerializationInfo* Child() const { return child_.get(); }
  const CSerializationInfo* Next() const { return next_.get(); }
  const CSerializationInfo* Previous() const { return previous_; }
  const CSerializationInfo* Parent() const { return parent_; }
  int32_t Depth() const { return depth_; }

 private:
  std::string name_;
  std::map<std::string, std::vector<int32_t>, std::less<>> index_;
  std::vector<std::string> values_;
  CSerializationInfo* previous_ = nullptr;
  std::unique_ptr<CSerializationInfo> next_;
  CSerializationInfo* tail_ = nullptr;  // the last sibling added through this node
  std::unique_ptr<CSerializationInfo> child_;
  CSerializationInfo* parent_ = nullptr;
  int32_t depth_ = 0;
};

class CSerializable {
 public:
  virtual ~CSerializable() = default;

  // The node name that the class writes and expects.
  virtual std::string GetName() const = 0;
  virtual void Serialize(CSerializationInfo& info) const = 0;
  virtual void Deserialize(const CSerializationInfo& info) = 0;
};

}  // namespace corvana
