#pragma once

// Making records by the name of their table, in any letter case.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "display/entities/db_entity.h"

namespace corvana {

using EntityCreator = std::unique_ptr<CDBEntity> (*)();

class EntityFactory {
 public:
  struct Entry {
    std::string_view table;
    EntityCreator create = nullptr;
  };

  explicit EntityFactory(std::span<const Entry> entries);

  // A new record of that table, or none for a table that is not registered.
  std::unique_ptr<CDBEntity> Create(std::string_view table) const;

 private:
  std::map<std::string, EntityCreator, std::less<>> creators_;  // by lower-case table name
};

// The record types that the display knows, made when first asked for and never changed; any
// thread may use it.
const EntityFactory& Entities();

// A new record of that table from the display's record types, or none.
std::unique_ptr<CDBEntity> CreateEntity(std::string_view table);

}  // namespace corvana
