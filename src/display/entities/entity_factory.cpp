/*
 * Maps lower-case table names to functions that make an empty record, which is how Clone gets a
 * new record of its own type.
 */
#include "display/entities/entity_factory.h"

#include "display/entities/custom_layout_records.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

template <typename Record>
std::unique_ptr<CDBEntity> Make() {
  return std::make_unique<Record>();
}

// A new record type needs a row here, or CreateEntity and Clone return none for its table.
constexpr EntityFactory::Entry kDisplayEntities[] = {
    {CTBLCustomLayoutBase::kTableName, Make<CTBLCustomLayout>},
    {CTBLCustomLayoutCellBase::kTableName, Make<CTBLCustomLayoutCell>},
};

}  // namespace

EntityFactory::EntityFactory(std::span<const Entry> entries) {
  // emplace keeps the first entry when two table names differ only in letter case.
  for (const Entry& entry : entries) creators_.emplace(ToLower(entry.table), entry.create);
}

std::unique_ptr<CDBEntity> EntityFactory::Create(std::string_view table) const {
  const auto found = creators_.find(ToLower(table));
  if (found == creators_.end() || found->second == nullptr) return nullptr;
  return found->second();
}

const EntityFactory& Entities() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race.
  static const EntityFactory factory(kDisplayEntities);
  return factory;
}

std::unique_ptr<CDBEntity> CreateEntity(std::string_view table) { return Entities().Create(table); }

}  // namespace corvana
