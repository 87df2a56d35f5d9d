/*
 * Checks the behaviour that the records share: change notification, tracking of old values, the
 * attached store, serialization, and creation and cloning by table name. The logging handlers
 * append to the Calls object passed as their context, so one list shows both who was called and in
 * what order. Tests that look at change tracking call AcceptChanges to set a new starting point,
 * after which only later setters count as changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/entities/custom_layout_records.h"
#include "display/entities/entity_factory.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// What each handler saw, in the order of the calls.
struct Calls {
  std::vector<std::string> seen;
};

void First(INotifyPropertyChanged* /*sender*/, std::string_view property, void* context) {
  static_cast<Calls*>(context)->seen.push_back("first " + std::string(property));
}

void Second(INotifyPropertyChanged* /*sender*/, std::string_view property, void* context) {
  static_cast<Calls*>(context)->seen.push_back("second " + std::string(property));
}

// Takes itself out while it is being called.
void Once(INotifyPropertyChanged* sender, std::string_view property, void* context) {
  static_cast<Calls*>(context)->seen.push_back("once " + std::string(property));
  sender->RemoveHandler("m-once");
}

// Sets another property of the record that is telling it of a change.
void Cascade(INotifyPropertyChanged* sender, std::string_view property, void* /*context*/) {
  // Acts on Rows alone, so the notification for Cols that this setter raises passes through here
  // without setting anything further.
  if (property == "Rows") static_cast<CTBLCustomLayoutBase*>(sender)->SetCols(9);
}

TEST(PropertyChanged, HandlersRunInKeyOrderAndChangesToThemCountFromTheNextCall) {
  CTBLCustomLayout record;
  Calls calls;
  Calls replaced;
  // The keys go in out of order, z before m, while the calls come back sorted: the keyless First,
  // then m-once, then z-second.
  ASSERT_TRUE(record.AddHandler("z-second", Second, &calls));
  ASSERT_TRUE(record.AddHandler("m-once", Once, &calls));
  ASSERT_TRUE(record.AddHandler(First, &replaced));
  ASSERT_TRUE(record.AddHandler(First, &calls));  // the same key: only the context changes
  EXPECT_FALSE(record.AddHandler("null", nullptr, &calls));

  // Once removes itself during this round, yet Second still runs after it; the round for Rows then
  // has no "once" entry.
  record.NotifyPropertyChanged("Kind");
  record.NotifyPropertyChanged("Rows");
  // "NONE_..." sorts before the lower-case keys.
  EXPECT_THAT(calls.seen,
              ElementsAre("first Kind", "once Kind", "second Kind", "first Rows", "second Rows"));
  EXPECT_THAT(replaced.seen, IsEmpty());

  calls.seen.clear();
  // A handler added without a key is taken out by its function, and removing an unknown key leaves
  // the others in place.
  record.RemoveHandler(First);
  record.RemoveHandler("not there");
  record.NotifyPropertyChanged("Cols");
  EXPECT_THAT(calls.seen, ElementsAre("second Cols"));
  record.RemoveAll();
  record.NotifyPropertyChanged("Cols");
  EXPECT_THAT(calls.seen, ElementsAre("second Cols"));
}

TEST(EntityChanges, TheFirstOldValueIsKeptUntilTheChangesAreAccepted) {
  CTBLCustomLayout record;
  Calls calls;
  ASSERT_TRUE(record.AddHandler("watch", First, &calls));
  record.SetRows(0);  // no change
  EXPECT_FALSE(record.HasChanges());
  EXPECT_THAT(calls.seen, IsEmpty());

  record.SetRows(5);
  record.SetRows(7);
  record.SetRows(0);  // back where it started, still a change
  // The setters went from 0 to 5 to 7 to 0, and the value kept is the one from before the first.
  // Property names are matched with their case, and an unchanged property has an empty old value.
  EXPECT_EQ(record.GetPreviousValue("Rows"), "0");
  EXPECT_TRUE(record.IsPropertyChanged("Rows"));
  EXPECT_FALSE(record.IsPropertyChanged("rows"));
  EXPECT_EQ(record.GetPreviousValue("Cols"), "");
  EXPECT_THAT(calls.seen, ElementsAre("first Rows", "first Rows", "first Rows"));

  record.SetLayoutName("Wall");
  // A difference in case alone counts as a change, so the two name calls bring the three seen so
  // far to five.
  record.SetLayoutName("WALL");
  EXPECT_EQ(record.GetLayoutName(), "WALL");
  EXPECT_TRUE(record.IsPropertyChanged("Name"));
  EXPECT_EQ(record.GetPreviousValue("Name"), "");
  EXPECT_EQ(calls.seen.size(), 5U);

  record.AcceptChanges();
  EXPECT_FALSE(record.HasChanges());
  EXPECT_FALSE(record.IsPropertyChanged("Rows"));
  // Accepting dropped the old values, so tracking starts afresh from the current 0.
  record.SetRows(-2);
  EXPECT_EQ(record.GetPreviousValue("Rows"), "0");

  // A handler may set properties itself.
  ASSERT_TRUE(record.AddHandler("cascade", Cascade, nullptr));
  // Cascade moves Cols from 0 to 9 inside this call, and that nested change is tracked like a
  // direct one.
  record.SetRows(3);
  EXPECT_EQ(record.GetCols(), 9);
  EXPECT_EQ(record.GetPreviousValue("Cols"), "0");
}

// A store that only answers the attach state.
class StateOnly final : public DataContext {
 public:
  uint32_t GetAttachState() override { return 42; }
  std::shared_ptr<CDBEntity> GetRecord(std::string_view /*table*/, int32_t /*key*/) override {
    return nullptr;
  }
  EntityMap GetRecords(std::string_view /*table*/) override { return {}; }
  EntityMap GetRelatedRecords(std::string_view /*parentTable*/, int32_t /*parentKey*/,
                              std::string_view /*childTable*/,
                              std::string_view /*foreignKey*/) override {
    return {};
  }
};

TEST(EntityStore, AttachingTakesTheStoresStateAndDetachingKeepsIt) {
  CTBLCustomLayoutCell record;
  EXPECT_EQ(record.GetState(), 0U);
  EXPECT_EQ(record.GetDataContext(), nullptr);
  StateOnly store;
  record.SetDataContext(&store);
  EXPECT_EQ(record.GetState(), 42U);
  EXPECT_EQ(record.GetDataContext(), &store);
  // Attaching took 42 from GetAttachState; passing null clears the store pointer only, so the
  // state stays.
  record.SetDataContext(nullptr);
  EXPECT_EQ(record.GetState(), 42U);
  EXPECT_EQ(record.GetDataContext(), nullptr);
}

TEST(EntitySerialization, FieldsAreWrittenAsListedAndReadUnderLowerCaseNames) {
  CTBLCustomLayout layout;
  layout.SetCustomLayoutID(7);
  CSerializationInfo written;
  layout.Serialize(written);
  EXPECT_EQ(written.Name(), "TBL_CustomLayouts");
  // The layout lists eight fields, and leaving out the empty name makes seven.
  EXPECT_EQ(written.Values().size(), 7U);  // every number, zeros too, and no empty name
  EXPECT_EQ(written.FindIndex("Name"), -1);
  EXPECT_EQ(written.GetValue("CustomLayoutID"), "7");
  EXPECT_EQ(written.GetValue("DefaultStream"), "1");
  EXPECT_EQ(written.GetValue("Rows"), "0");

  // As written, the names are not found: the record keeps its values.
  CTBLCustomLayout read;
  // With Rows at 4, the written "Rows" of 0 would show in the last checks if Deserialize had
  // matched it.
  read.SetRows(4);
  read.AcceptChanges();
  read.Deserialize(written);
  EXPECT_EQ(read.GetCustomLayoutID(), 0);

  CSerializationInfo lowered;
  lowered.AddValue("customlayoutid", "7");
  lowered.AddValue("name", "Wall");
  // The number ends at the first other character, so this gives 3.
  lowered.AddValue("cols", "3x");
  read.Deserialize(lowered);
  EXPECT_EQ(read.GetCustomLayoutID(), 7);
  EXPECT_EQ(read.GetLayoutName(), "Wall");
  EXPECT_EQ(read.GetCols(), 3);
  EXPECT_EQ(read.GetRows(), 4);
  EXPECT_FALSE(read.HasChanges());
}

// A record whose table the factory does not know.
class Unregistered final : public CTBLCustomLayoutBase {
 public:
  std::string GetTableName() const override { return "TBL_Elsewhere"; }
};

TEST(EntityFactory, RecordsAreMadeByTableNameInAnyCaseAndClonedFieldsOnly) {
  EXPECT_TRUE(dynamic_cast<CTBLCustomLayout*>(CreateEntity("tbl_customLAYOUTS").get()));
  EXPECT_TRUE(dynamic_cast<CTBLCustomLayoutCell*>(CreateEntity("tbl_customlayoutcells").get()));
  // The whole name has to match apart from case: this one lacks only the final "s".
  EXPECT_FALSE(CreateEntity("TBL_CustomLayout"));
  EXPECT_FALSE(CreateEntity(""));

  CTBLCustomLayoutCell cell;
  Calls calls;
  ASSERT_TRUE(cell.AddHandler("watch", First, &calls));
  cell.SetRight(2);
  cell.SetStream(1);
  cell.SetState(5);
  // The clone takes the field values but neither state 5 nor the change marks. Making it notifies
  // nobody: the two calls counted below come from SetRight and SetStream.
  const auto clone = cell.Clone();
  const auto* copy = dynamic_cast<const CTBLCustomLayoutCell*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRight(), 2);
  EXPECT_EQ(copy->GetStream(), 1);
  EXPECT_EQ(copy->GetState(), 0U);
  EXPECT_FALSE(copy->HasChanges());
  EXPECT_EQ(calls.seen.size(), 2U);

  CTBLCustomLayout layout;
  // A cell refuses to copy itself into a layout. Clone goes by the table name, so a name unknown
  // to the factory gives null.
  EXPECT_FALSE(cell.CopyTo(layout));
  EXPECT_FALSE(Unregistered().Clone());
}

}  // namespace
}  // namespace corvana::test
