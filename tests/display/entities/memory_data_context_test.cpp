/*
 * Exercises an in-memory record store: records are added, found by table name and key, reached
 * from a layout through the foreign key of its cells, and removed. Cell builds a cell record from
 * its own key and its layout's key, and Keys reduces a result to its keys in the order returned,
 * so whole results can be compared in one line. The tests also follow the pointer each record
 * holds to its store, which Add sets and which both Remove and the end of the store clear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/entities/custom_layout_records.h"
#include "display/entities/memory_data_context.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::shared_ptr<CTBLCustomLayoutCell> Cell(int32_t id, int32_t layout) {
  auto cell = std::make_shared<CTBLCustomLayoutCell>();
  cell->SetCustomLayoutCellID(id);
  cell->SetCustomLayoutID(layout);
  return cell;
}

std::vector<int32_t> Keys(const EntityMap& records) {
  std::vector<int32_t> keys;
  for (const auto& [number, record] : records) keys.push_back(record->GetKey());
  return keys;
}

TEST(MemoryDataContext, RecordsAreFoundByKeyAndRelatedThroughTheirForeignKey) {
  CMemoryDataContext store;
  auto layout = std::make_shared<CTBLCustomLayout>();
  layout->SetCustomLayoutID(4);
  ASSERT_TRUE(store.Add(layout));
  EXPECT_EQ(layout->GetDataContext(), &store);
  EXPECT_EQ(layout->GetState(), CMemoryDataContext::kAttachState);
  // Added as 30, 10, 20 so that the expectations below can tell the order of adding from sorted
  // order; cell 10 belongs to layout 5 and must not turn up among layout 4's cells.
  for (const auto& cell : {Cell(30, 4), Cell(10, 5), Cell(20, 4)}) ASSERT_TRUE(store.Add(cell));

  EXPECT_EQ(store.GetRecord("tbl_customlayouts", 4), layout);
  EXPECT_FALSE(store.GetRecord("TBL_CustomLayouts", 5));
  EXPECT_FALSE(store.GetRecord("TBL_Other", 4));
  EXPECT_THAT(Keys(store.GetRecords("TBL_CustomLayoutCells")), ElementsAre(30, 10, 20));
  EXPECT_THAT(Keys(layout->LoadCells()), ElementsAre(30, 20));
  EXPECT_THAT(
      Keys(store.GetRelatedRecords("TBL_CustomLayouts", 4, "TBL_CustomLayoutCells", "Left")),
      IsEmpty());

  // A key is held once per table, and a record belongs to one store.
  EXPECT_FALSE(store.Add(Cell(20, 6)));
  EXPECT_FALSE(store.Add(nullptr));
  CMemoryDataContext other;
  EXPECT_FALSE(other.Add(layout));
  auto sameKey = std::make_shared<CTBLCustomLayout>();
  sameKey->SetCustomLayoutID(20);
  EXPECT_TRUE(store.Add(sameKey));

  ASSERT_TRUE(store.Remove("TBL_CustomLayoutCells", 30));
  EXPECT_FALSE(store.Remove("TBL_CustomLayoutCells", 30));
  EXPECT_THAT(Keys(layout->LoadCells()), ElementsAre(20));
  // A record whose key the host changed is found by its new key.
  layout->SetCustomLayoutID(8);
  EXPECT_EQ(store.GetRecord("TBL_CustomLayouts", 8), layout);
}

TEST(MemoryDataContext, RecordsThatOutliveTheirStorePointToNone) {
  auto kept = Cell(1, 1);
  auto removed = Cell(2, 1);
  {
    CMemoryDataContext store;
    ASSERT_TRUE(store.Add(kept));
    ASSERT_TRUE(store.Add(removed));
    ASSERT_TRUE(store.Remove("TBL_CustomLayoutCells", 2));
    EXPECT_EQ(removed->GetDataContext(), nullptr);
    EXPECT_EQ(kept->GetDataContext(), &store);
  }
  // The end of the store clears the pointer but leaves the state that attaching gave the record.
  EXPECT_EQ(kept->GetDataContext(), nullptr);
  EXPECT_EQ(kept->GetState(), CMemoryDataContext::kAttachState);
}

}  // namespace
}  // namespace corvana::test
