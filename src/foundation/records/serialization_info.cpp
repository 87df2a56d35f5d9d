#include "foundation/records/serialization_info.h"

#include <utility>

#include "foundation/text/strings.h"

namespace corvana {

CSerializationInfo::~CSerializationInfo() {
  // A long list would overflow the stack if each node freed the next, so children are rotated into
  // the chain and every node goes with nothing hanging from it.
  for (auto* link : {&child_, &next_}) {
    std::unique_ptr<CSerializationInfo> node = std::move(*link);
    while (node) {
      if (auto child = std::move(node->child_)) {
        node->child_ = std::move(child->next_);
        child->next_ = std::move(node);
        node = std::move(child);
      } else {
        node = std::move(node->next_);
      }
    }
  }
}

void CSerializationInfo::AddValue(std::string_view name, std::string_view text) {
  values_.emplace_back(text);
  index_[std::string(name)].push_back(static_cast<int32_t>(values_.size() - 1));
}

void CSerializationInfo::AddValueInt(std::string_view name, int32_t value) {
  AddValue(name, std::to_string(value));
}

void CSerializationInfo::AddValueDouble(std::string_view name, double value) {
  constexpr int kDigits = 6;
  AddValue(name, FormatFixed(value, kDigits));
}

void CSerializationInfo::AddColor(uint32_t value) { AddValue("Color", std::to_string(value)); }

int32_t CSerializationInfo::FindIndex(std::string_view name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? -1 : found->second.front();
}

std::string_view CSerializationInfo::GetValue(std::string_view name) const {
  const int32_t index = FindIndex(name);
  return index < 0 ? std::string_view() : values_[static_cast<size_t>(index)];
}

CSerializationInfo& CSerializationInfo::GetChild() {
  if (!child_) {
    child_ = std::make_unique<CSerializationInfo>();
    child_->parent_ = this;
    child_->depth_ = depth_ + 1;
  }
  return *child_;
}

CSerializationInfo& CSerializationInfo::AddSibling() {
  CSerializationInfo* last = tail_ ? tail_ : this;
  while (last->next_) last = last->next_.get();
  last->next_ = std::make_unique<CSerializationInfo>();
  tail_ = last->next_.get();
  tail_->previous_ = last;
  tail_->parent_ = parent_;
  tail_->depth_ = depth_;
  return *tail_;
}

}  // namespace corvana
