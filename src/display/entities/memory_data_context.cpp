/*
 * Keeps records in memory, grouped by lower-case table name and numbered in the order they were
 * added. A record is attached to this store when added and detached when removed or when the store
 * ends. Lookups run under the lock and return shared pointers or copied maps, so callers go
 * through results without holding it.
 */
#include "display/entities/memory_data_context.h"

#include <algorithm>
#include <utility>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

// Whether the record's number field of that name holds the value.
bool Holds(const CDBEntity& record, std::string_view field, int32_t value) {
  const std::vector<FieldDescriptor> fields = record.GetFields();
  return std::any_of(fields.begin(), fields.end(), [&](const FieldDescriptor& descriptor) {
    // The field name must match in case too, and text fields never match, even when their text is
    // the same number.
    return descriptor.type == FieldType::Integer && descriptor.name == field &&
           ParseInt(descriptor.value) == value;
  });
}

}  // namespace

CMemoryDataContext::~CMemoryDataContext() {
  for (auto& [table, records] : tables_) {
    for (auto& [number, record] : records) {
      // Callers may still share a record after the store ends, so its pointer back is cleared
      // rather than left dangling.
      if (record->GetDataContext() == this) record->SetDataContext(nullptr);
    }
  }
}

bool CMemoryDataContext::Add(std::shared_ptr<CDBEntity> record) {
  if (!record || record->GetDataContext() != nullptr) return false;
  const Guard guard(lock_);
  EntityMap& records = tables_[ToLower(record->GetTableName())];
  // Keys are unique within a table at the time of adding; a duplicate is refused before the record
  // is attached.
  if (FindKey(records, record->GetKey()) != records.end()) return false;
  // Calls back into GetAttachState while lock_ is held, so that method must not wait for the lock.
  record->SetDataContext(this);
  records.emplace(++added_, std::move(record));
  return true;
}

bool CMemoryDataContext::Remove(std::string_view table, int32_t key) {
  // Declared outside the locked block so that the record is detached, and destroyed if this was
  // its last owner, after the lock is released.
  std::shared_ptr<CDBEntity> removed;
  {
    const Guard guard(lock_);
    const auto records = tables_.find(ToLower(table));
    if (records == tables_.end()) return false;
    const auto found = FindKey(records->second, key);
    if (found == records->second.end()) return false;
    removed = found->second;
    records->second.erase(found);
  }
  if (removed->GetDataContext() == this) removed->SetDataContext(nullptr);
  return true;
}

uint32_t CMemoryDataContext::GetAttachState() { return kAttachState; }

std::shared_ptr<CDBEntity> CMemoryDataContext::GetRecord(std::string_view table, int32_t key) {
  const Guard guard(lock_);
  const auto records = tables_.find(ToLower(table));
  if (records == tables_.end()) return nullptr;
  const auto found = FindKey(records->second, key);
  return found == records->second.end() ? nullptr : found->second;
}

EntityMap CMemoryDataContext::GetRecords(std::string_view table) {
  const Guard guard(lock_);
  const auto records = tables_.find(ToLower(table));
  return records == tables_.end() ? EntityMap{} : records->second;
}

EntityMap CMemoryDataContext::GetRelatedRecords(std::string_view /*parentTable*/, int32_t parentKey,
                                                std::string_view childTable,
                                                std::string_view foreignKey) {
  // Filters a copy of the child table, so erasing here leaves the store as it is. For parent key 7
  // and CustomLayoutID, only cells whose field reads 7 remain.
  EntityMap related = GetRecords(childTable);
  std::erase_if(related,
                [&](const auto& entry) { return !Holds(*entry.second, foreignKey, parentKey); });
  return related;
}

EntityMap::const_iterator CMemoryDataContext::FindKey(const EntityMap& records, int32_t key) {
  // A linear search, since the map is ordered by adding number and not by key. Each record is
  // asked for its present key, so one whose key has changed is found under the new key.
  return std::find_if(records.begin(), records.end(),
                      [key](const auto& entry) { return entry.second->GetKey() == key; });
}

}  // namespace corvana
