#pragma once

// A record store held in memory, for a host that keeps its records itself: records are filed by
// table in the order they were added, and a record added here is attached to it.
//
// Any thread may use it; the records themselves are read and written by one thread at a time.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "display/entities/data_context.h"
#include "display/entities/db_entity.h"
#include "platform/lock.h"

namespace corvana {

class CMemoryDataContext final : public DataContext {
 public:
  // The state of a record that belongs to this store.
  static constexpr uint32_t kAttachState = 1;

  CMemoryDataContext() = default;
  // Detaches the records, so that those the host still holds point to no store.
  ~CMemoryDataContext() override;
  CMemoryDataContext(const CMemoryDataContext&) = delete;
  CMemoryDataContext& operator=(const CMemoryDataContext&) = delete;

  // Files the record under its table and attaches it; false for no record, for one that belongs to
  // a store already, or for a key that its table holds.
  bool Add(std::shared_ptr<CDBEntity> record);
  // Takes the record with that key out of its table and detaches it; false when there is none.
  bool Remove(std::string_view table, int32_t key);

  uint32_t GetAttachState() override;
  std::shared_ptr<CDBEntity> GetRecord(std::string_view table, int32_t key) override;
  EntityMap GetRecords(std::string_view table) override;
  // The foreign key is a number field of the child records, named exactly.
  EntityMap GetRelatedRecords(std::string_view parentTable, int32_t parentKey,
                              std::string_view childTable, std::string_view foreignKey) override;

 private:
  // The table's entry holding the record with that key, or the table's end.
  static EntityMap::const_iterator FindKey(const EntityMap& records, int32_t key);

  CLock lock_;
  // By lower-case table name, each record under the number of its adding.
  std::map<std::string, EntityMap, std::less<>> tables_ GUARDED_BY(lock_);
  int64_t added_ GUARDED_BY(lock_) = 0;
};

}  // namespace corvana
