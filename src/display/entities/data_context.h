#pragma once

// The host's record store, as the display reads it: the host installs one on the layout list, and
// the records it hands out keep a pointer back to it.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

namespace corvana {

class CDBEntity;

// Records keyed by a number of the store's choosing; readers only visit them in ascending order.
using EntityMap = std::map<int64_t, std::shared_ptr<CDBEntity>>;

// The layout list calls it on the thread that changes or resizes the layout, while the display
// holds its layout lock: it must not wait for a thread that renders into or commands the display.
// Records in the results may be of any type; readers narrow them to the type they want.
class DataContext {
 public:
  virtual ~DataContext() = default;

  // The state that a record takes when it is attached to this store.
  virtual uint32_t GetAttachState() = 0;
  // The record of that table with that key; empty when there is none.
  virtual std::shared_ptr<CDBEntity> GetRecord(std::string_view table, int32_t key) = 0;
  // Every record of that table.
  virtual EntityMap GetRecords(std::string_view table) = 0;
  // The records of the child table whose foreign key field holds the parent's key.
  virtual EntityMap GetRelatedRecords(std::string_view parentTable, int32_t parentKey,
                                      std::string_view childTable, std::string_view foreignKey) = 0;
};

}  // namespace corvana
