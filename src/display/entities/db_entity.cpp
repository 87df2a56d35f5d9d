/*
 * Implements what all records share, built on the few methods that each record type supplies,
 * chiefly GetFields, FromKeyValue and CopyTo. Values leave a record as text through GetFields and
 * return through a CKeyValueData under lower-case names. Tracked setters store the new value, then
 * record the old one, then tell the handlers, and AcceptChanges starts the tracking afresh.
 */
#include "display/entities/db_entity.h"

#include <utility>

#include "display/entities/entity_factory.h"
#include "foundation/text/strings.h"

namespace corvana {

void CKeyValueData::Add(std::string_view name, std::string_view value) {
  // The index is the size before the append below, so the two lines must keep this order. Adding
  // kind as 1 and then as 2 leaves both values stored, with the name pointing to index 1.
  names_.insert_or_assign(std::string(name), static_cast<int32_t>(values_.size()));
  values_.emplace_back(value);
}

bool CKeyValueData::Find(std::string_view name) {
  const auto found = names_.find(name);
  // A failed search clears the current value, so CurrentValue cannot return the one found before.
  current_ = found == names_.end() ? -1 : found->second;
  return current_ >= 0;
}

std::string_view CKeyValueData::CurrentValue() const {
  if (current_ < 0) return {};
  // The view refers to a stored string; a later Add may move the strings and leave it dangling.
  return values_[static_cast<size_t>(current_)];
}

bool CDBEntity::HasKeyName() const { return !GetKeyName().empty(); }

std::vector<CRelationInfo> CDBEntity::GetRelations() const { return {}; }

void CDBEntity::ToKeyValue(CKeyValueData& data) const {
  for (const FieldDescriptor& field : GetFields()) data.Add(ToLower(field.name), field.value);
}

void CDBEntity::FromKeyValue(CKeyValueData& /*data*/) {}

uint32_t CDBEntity::GetState() const { return state_; }

void CDBEntity::SetState(uint32_t state) { state_ = state; }

DataContext* CDBEntity::GetDataContext() const { return dataContext_; }

void CDBEntity::SetDataContext(DataContext* context) {
  dataContext_ = context;
  if (context != nullptr) SetState(context->GetAttachState());
}

std::string CDBEntity::QueryText() const { return {}; }

int32_t CDBEntity::QueryNumber() const { return 0; }

int64_t CDBEntity::GetKey64() const { return GetKey(); }

void CDBEntity::CallSetKey(int32_t key) { SetKey(key); }

std::unique_ptr<CDBEntity> CDBEntity::Clone() const {
  // The copy gets its fields from CopyTo only; it starts unattached, with state 0 and no recorded
  // changes.
  std::unique_ptr<CDBEntity> copy = CreateEntity(GetTableName());
  if (copy && !CopyTo(*copy)) copy.reset();
  return copy;
}

std::string CDBEntity::GetPreviousValue(std::string_view property) const {
  const PlainGuard guard(previousLock_);
  const auto found = previousValues_.find(property);
  // An old text that was itself empty looks the same as no change; IsPropertyChanged tells them
  // apart.
  return found == previousValues_.end() ? std::string() : found->second;
}

bool CDBEntity::IsPropertyChanged(std::string_view property) const {
  const PlainGuard guard(previousLock_);
  // Setting a property back to its first value leaves it marked as changed until AcceptChanges.
  return previousValues_.contains(property);
}

bool CDBEntity::HasChanges() const {
  const PlainGuard guard(previousLock_);
  return !previousValues_.empty();
}

void CDBEntity::AcceptChanges() {
  const PlainGuard guard(previousLock_);
  previousValues_.clear();
}

int32_t CDBEntity::QueryByName(std::string_view /*name*/) const { return 0; }

std::string CDBEntity::GetName() const { return GetTableName(); }

void CDBEntity::Serialize(CSerializationInfo& info) const {
  info.SetName(GetName());
  for (const FieldDescriptor& field : GetFields()) {
    if (!field.value.empty()) info.AddValue(field.name, field.value);
  }
}

void CDBEntity::Deserialize(const CSerializationInfo& info) {
  CKeyValueData data;
  for (const FieldDescriptor& field : GetFields()) {
    const std::string name = ToLower(field.name);
    if (info.FindIndex(name) >= 0) data.Add(name, info.GetValue(name));
  }
  FromKeyValue(data);
}

void CDBEntity::SetIntProperty(std::string_view property, int32_t& field, int32_t value) {
  if (field == value) return;
  const int32_t old = std::exchange(field, value);
  // Recorded before the handlers run, and the lock is released on return, so a handler can read
  // both the new value and the previous one. Cols going from 2 to 3 to 4 keeps 2 as its previous
  // value.
  RecordPrevious(property, FormatString("%d", old));
  NotifyPropertyChanged(property);
}

void CDBEntity::SetNameProperty(std::string& field, std::string_view value) {
  static constexpr std::string_view kName = "Name";
  if (field == value) return;
  const std::string old = std::exchange(field, std::string(value));
  RecordPrevious(kName, old);
  NotifyPropertyChanged(kName);
}

void CDBEntity::RecordPrevious(std::string_view property, const std::string& old) {
  const PlainGuard guard(previousLock_);
  // The first value since the changes were accepted is the one to go back to.
  previousValues_.try_emplace(std::string(property), old);
}

}  // namespace corvana
