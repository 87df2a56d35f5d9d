/*
 * Checks the two custom layout records with no store attached: the fields they list, their key and
 * relation, and how values travel through key-value data. Described turns a record's field list
 * into strings, so that a default record can be compared with literals and two records with each
 * other. The loading tests first give a field a value other than its default, so that a skipped
 * field and an overwritten one can be told apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "display/entities/custom_layout_records.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Joins name, value and type number, so a fresh layout's row count reads "Rows=0/1" and its empty
// name "Name=/2".
std::vector<std::string> Described(const CDBEntity& record) {
  std::vector<std::string> fields;
  for (const FieldDescriptor& field : record.GetFields()) {
    fields.push_back(field.name + "=" + field.value + "/" +
                     std::to_string(static_cast<uint32_t>(field.type)));
  }
  return fields;
}

TEST(CustomLayoutRecords, NewRecordsListTheirFieldsWithTheirDefaults) {
  CTBLCustomLayout layout;
  EXPECT_THAT(Described(layout),
              ElementsAre("CustomLayoutID=0/1", "UserID=0/1", "ResourceID=0/1", "Name=/2",
                          "Kind=0/1", "DefaultStream=1/1", "Cols=0/1", "Rows=0/1"));
  EXPECT_EQ(layout.GetTableName(), "TBL_CustomLayouts");
  EXPECT_EQ(layout.GetKeyName(), "CustomLayoutID");
  EXPECT_TRUE(layout.HasKeyName());
  ASSERT_EQ(layout.GetRelations().size(), 1U);
  const CRelationInfo relation = layout.GetRelations().front();
  EXPECT_EQ(relation.childTable, "TBL_CustomLayoutCells");
  EXPECT_EQ(relation.foreignKey, "CustomLayoutID");
  EXPECT_EQ(relation.first, 0U);
  EXPECT_EQ(relation.second, 1U);

  CTBLCustomLayoutCell cell;
  EXPECT_THAT(Described(cell),
              ElementsAre("CustomLayoutCellID=0/1", "CustomLayoutID=0/1", "Left=0/1", "Top=0/1",
                          "Right=0/1", "Bottom=0/1", "Stream=0/1"));
  EXPECT_EQ(cell.GetKeyName(), "CustomLayoutCellID");
  EXPECT_THAT(cell.GetRelations(), IsEmpty());
  // The generic key and the record's own id are one value, and a negative one keeps its sign in
  // GetKey64.
  cell.SetKey(-3);
  EXPECT_EQ(cell.GetCustomLayoutCellID(), -3);
  EXPECT_EQ(cell.GetKey64(), -3);
}

struct Loaded {
  const char* key;
  const char* value;
  int32_t rows;
};

TEST(CustomLayoutRecords, KeyValuesSetTheFieldsOfTheirLowerCaseNamesUntracked) {
  // Text is read up to the first character that cannot belong to the number, so "12ab" gives 12
  // and "cols" gives 0; values past the 32-bit range stop at its limits.
  constexpr Loaded kCases[] = {
      {"rows", "", 0},
      {"rows", "12ab", 12},
      {"rows", " -3", -3},
      {"rows", "+8", 8},
      {"rows", "cols", 0},
      {"rows", "99999999999", std::numeric_limits<int32_t>::max()},
      {"rows", "-99999999999", std::numeric_limits<int32_t>::min()},
      {"Rows", "2", 4},  // not the lower-case name: the field stays
  };
  for (const Loaded& loaded : kCases) {
    SCOPED_TRACE(std::string(loaded.key) + "=" + loaded.value);
    CTBLCustomLayout layout;
    layout.SetRows(4);
    // Clears the change that SetRows recorded, so that HasChanges below speaks for FromKeyValue
    // alone.
    layout.AcceptChanges();
    CKeyValueData data;
    data.Add(loaded.key, loaded.value);
    layout.FromKeyValue(data);
    EXPECT_EQ(layout.GetRows(), loaded.rows);
    EXPECT_FALSE(layout.HasChanges());
  }

  CTBLCustomLayout layout;
  layout.SetLayoutName("Old");
  CKeyValueData data;
  data.Add("name", "first");
  data.Add("name", "");  // the newest value of a name counts
  data.Add("defaultstream", "0");
  layout.FromKeyValue(data);
  EXPECT_EQ(layout.GetLayoutName(), "");
  EXPECT_EQ(layout.GetDefaultStream(), 0);
  // Both entries for the name are kept beside the stream's. A failed Find leaves no current entry,
  // which reads as -1 and an empty value.
  EXPECT_EQ(data.Values().size(), 3U);
  EXPECT_FALSE(data.Find("missing"));
  EXPECT_EQ(data.Current(), -1);
  EXPECT_EQ(data.CurrentValue(), "");
}

TEST(CustomLayoutRecords, ARecordGoesThroughKeyValuesIntoACopyOfItself) {
  CTBLCustomLayoutCell cell;
  // The seven values all differ, so two fields swapped on the way would show in the comparison.
  cell.SetCustomLayoutCellID(11);
  cell.SetCustomLayoutID(2);
  cell.SetLeft(1);
  cell.SetTop(-1);
  cell.SetRight(3);
  cell.SetBottom(4);
  cell.SetStream(5);
  CKeyValueData data;
  cell.ToKeyValue(data);
  ASSERT_TRUE(data.Find("customlayoutcellid"));
  EXPECT_EQ(data.CurrentValue(), "11");

  CTBLCustomLayoutCell read;
  read.FromKeyValue(data);
  EXPECT_EQ(Described(read), Described(cell));

  CTBLCustomLayout layout;
  CKeyValueData names;
  layout.ToKeyValue(names);
  ASSERT_TRUE(names.Find("name"));  // an empty name is there too
  EXPECT_EQ(names.CurrentValue(), "");
}

TEST(CustomLayoutRecords, ALayoutWithoutAStoreHasNoCells) {
  CTBLCustomLayout layout;
  layout.SetCustomLayoutID(1);
  EXPECT_THAT(layout.LoadCells(), IsEmpty());
}

}  // namespace
}  // namespace corvana::test
