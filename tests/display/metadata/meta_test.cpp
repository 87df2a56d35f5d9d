/*
 * Checks how a metadata tree is read, written and copied, without a window or renderer. Trees to
 * read come from Build as nested literals, and written ones are compared as the single line of
 * text that Outline makes of them. The cases run from the item, whose type decides the class of
 * its detail, through objects, images and points to the root with its list of items. Several of
 * them reuse one object for a second read, since what a read leaves untouched matters as much as
 * what it sets.
 */
#include "display/metadata/meta.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "display/metadata/sent_tree.h"
#include "display/metadata/thermal.h"

namespace corvana::test {
namespace {

// Gives null when the item has no detail or one of another class, so callers that dereference the
// result must know the type. The pointer shares the item's own detail, and changes made through it
// show in the item.
std::shared_ptr<CJXWMetaObject> ObjectOf(const CJXWMetaItem& item) {
  return std::dynamic_pointer_cast<CJXWMetaObject>(item.GetDetail());
}

TEST(MetaModel, AnItemsTypeNamesItsDetailInAnyLetterCase) {
  struct Case {
    std::string_view type;
    MetaDetailKind kind;
  };
  // The match takes the whole name, so "objects" is no "object", and a number such as "2" is not
  // taken for a kind.
  for (const Case& c :
       {Case{"object", MetaDetailKind::Object}, Case{"OBJECT", MetaDetailKind::Object},
        Case{"Thermal", MetaDetailKind::Thermal}, Case{"textIn", MetaDetailKind::TextIn},
        Case{"objects", MetaDetailKind::None}, Case{"", MetaDetailKind::None},
        Case{"2", MetaDetailKind::None}}) {
    SCOPED_TRACE(c.type);
    // Read from a tree, the detail's node is read whatever its name.
    const auto tree = Build({"MetaItem", {{"type", std::string(c.type)}}, {{"anything", {}, {}}}});
    CJXWMetaItem item;
    item.Deserialize(*tree);
    EXPECT_EQ(item.GetDetailKind(), c.kind);
    ASSERT_EQ(item.GetDetail() != nullptr, c.kind != MetaDetailKind::None);
    if (item.GetDetail()) {
      EXPECT_EQ(item.GetDetail()->Kind(), c.kind);
    }
    // Constructing an item from a type brings its detail at once, with no child node needed.
    EXPECT_EQ(CJXWMetaItem(c.type).GetDetail() != nullptr, c.kind != MetaDetailKind::None);
  }
  EXPECT_EQ(CJXWMetaItem::CreateDetail(static_cast<MetaDetailKind>(2)), nullptr);

  // Without a child node an item has no detail, whatever it had before.
  CJXWMetaItem item("object");
  // The type is still "object" here, so the detail is lost for want of a child node alone.
  item.Deserialize(*Build({"MetaItem", {{"type", "object"}}, {}}));
  EXPECT_EQ(item.GetDetail(), nullptr);
}

TEST(MetaModel, ValueNamesAreReadInLowerCaseAndNodeNamesInAnyCase) {
  const auto read = [](const std::string& node, const std::string& value) {
    CJXWMetaItem item;
    item.Deserialize(*Build({node, {{"type", "textin"}}, {{"DETAIL", {{value, "hello"}}, {}}}}));
    const auto text = std::dynamic_pointer_cast<CJXWMetaTextIn>(item.GetDetail());
    // The marker text tells an item without a detail from one whose text is empty.
    return text ? text->GetText() : std::string("no text detail");
  };
  EXPECT_EQ(read("MetaItem", "text"), "hello");
  EXPECT_EQ(read("METAITEM", "text"), "hello");
  // The detail is there, but its text is looked up as "text" and "Text" is not found.
  EXPECT_EQ(read("MetaItem", "Text"), "");
  // A node that is not named MetaItem is not read at all, so its type never creates a detail.
  EXPECT_EQ(read("Item", "text"), "no text detail");
}

TEST(MetaModel, AnObjectWritesItsValuesThenItsPointsThenItsImage) {
  CJXWMetaItem item("object");
  CJXWMetaObject& object = *ObjectOf(item);
  object.SetObjectType("rect");
  object.SetBaseWidth(100);
  object.SetBaseHeight(-5);
  object.SetColor(16711680);
  object.SetKind("car");
  // Any value but 0 and 1 would do: the 7 comes out as HideOnLive=1 below.
  object.SetHideOnLive(7);
  object.SetDescription("red");
  object.SetPoints({{10, 10}, {50, 40}});
  // An image that was not read is not written.
  object.SetImageFormat("jpeg");
  object.SetImageData("AAAA");
  CJXWMeta meta;
  meta.SetVersion("1.0");
  meta.SetTime("12:00:00");
  meta.GetItems().push_back(item);
  CSerializationInfo written;
  meta.Serialize(written);
  EXPECT_EQ(Outline(written),
            "Meta(Version=1.0 Time=12:00:00 UTCTime=)[MetaItems()[MetaItem(Type=object)["
            "Detail(ObjectType=rect BaseWidth=100 BaseHeight=-5 Color=16711680 Kind=car "
            "HideOnLive=1 Description=red)[Points()[Point(X=10 Y=10) Point(X=50 Y=40)] "
            "Image(Format= Data=)]]]]");

  // Without points the image is the first child; without items the root has no child.
  object.SetPoints({});
  CSerializationInfo alone;
  object.Serialize(alone);
  // Child() is the first child, so finding the image there shows that no empty Points node was
  // written.
  EXPECT_EQ(Outline(*alone.Child()), "Image(Format= Data=)");
  CSerializationInfo empty;
  CJXWMeta().Serialize(empty);
  EXPECT_EQ(Outline(empty), "Meta(Version= Time= UTCTime=)");
}

TEST(MetaModel, AnObjectReadsBackWhatItWrote) {
  CJXWMetaObject object;
  object.SetObjectType("polygon");
  object.SetBaseWidth(1920);
  object.SetBaseHeight(1080);
  // Alpha in the high byte: written with "%u", so it must come back over the whole range.
  object.SetColor(0xFF0000FF);
  object.SetKind("person");
  object.SetHideOnLive(1);
  object.SetDescription("on foot");
  object.SetPoints({{1, 2}, {-3, 4}, {5, 6}});
  const CJXWMetaObject read = RoundTrip(object);
  EXPECT_EQ(read.GetObjectType(), "polygon");
  EXPECT_EQ(read.GetBaseWidth(), 1920);
  EXPECT_EQ(read.GetBaseHeight(), 1080);
  // 0xFF0000FF is 4278190335, above the signed 32-bit maximum of 2147483647, so reading it as a
  // signed number would lose the colour.
  EXPECT_EQ(read.GetColor(), 0xFF0000FFU);
  EXPECT_EQ(read.GetKind(), "person");
  EXPECT_EQ(read.GetHideOnLive(), 1);
  EXPECT_EQ(read.GetDescription(), "on foot");
  ASSERT_EQ(read.GetPoints().size(), 3U);
  EXPECT_EQ(read.GetPoints()[1].GetX(), -3);
  EXPECT_EQ(read.GetPoints()[2].GetY(), 6);
}

TEST(MetaModel, AnImageIsKeptOnlyWhenOneWasRead) {
  const auto objectWithImage = [](const std::string& data) {
    return Build({"Detail", {}, {{"image", {{"format", "jpeg"}, {"data", data}}, {}}}});
  };
  CJXWMetaObject object;
  object.Deserialize(*objectWithImage(""));
  // The format is taken over even though the data is empty, yet the image does not count as read
  // and both fields are written empty.
  EXPECT_EQ(object.GetImageFormat(), "jpeg");
  CSerializationInfo unread;
  object.Serialize(unread);
  EXPECT_EQ(Outline(*unread.Child()), "Image(Format= Data=)");

  object.Deserialize(*objectWithImage("/9j/4AAQ"));
  // A later tree without an image leaves it as it was.
  object.Deserialize(*Build({"Detail", {{"kind", "car"}}, {}}));
  EXPECT_EQ(object.GetImageData(), "/9j/4AAQ");
  CSerializationInfo kept;
  object.Serialize(kept);
  EXPECT_EQ(Outline(*kept.Child()), "Image(Format=jpeg Data=/9j/4AAQ)");
}

TEST(MetaModel, WholeNumbersAreTheDecimalNumberTheValueStartsWith) {
  struct Case {
    std::string value;
    int32_t read;
  };
  // Leading spaces and a sign are accepted and reading stops at the first character that is no
  // digit: "  -12px" gives -12. No digits give 0, and numbers out of range are held at the nearest
  // limit.
  for (const Case& c : {Case{"42", 42}, Case{"  -12px", -12}, Case{"+7", 7}, Case{"x1", 0},
                        Case{"", 0}, Case{"99999999999", std::numeric_limits<int32_t>::max()},
                        Case{"-99999999999", std::numeric_limits<int32_t>::min()}}) {
    SCOPED_TRACE(c.value);
    CJXWMetaDataPoint point;
    point.Deserialize(*Build({"point", {{"x", c.value}}, {}}));
    EXPECT_EQ(point.GetX(), c.read);
    // The tree names only x, so y stays at 0.
    EXPECT_EQ(point.GetY(), 0);
  }
}

TEST(MetaModel, ARootReplacesItsItemsOnlyFromAListOfThem) {
  CJXWMeta meta;
  meta.SetVersion("1");
  meta.SetTime("t");
  meta.GetItems().emplace_back("textin");
  // The root's values are replaced as a set: version and time are missing from the tree and become
  // empty. The items stay because no child is a list of them.
  meta.Deserialize(*Build({"meta", {{"utctime", "u"}}, {{"Other", {}, {}}}}));
  EXPECT_EQ(meta.GetVersion(), "");
  EXPECT_EQ(meta.GetTime(), "");
  EXPECT_EQ(meta.GetUTCTime(), "u");
  EXPECT_EQ(meta.GetItems().size(), 1U);

  // An element whose node has another name keeps its defaults.
  meta.Deserialize(
      *Build({"Meta",
              {},
              {{"metaItems",
                {},
                {{"MetaItem", {{"type", "object"}}, {}}, {"Stray", {{"type", "object"}}, {}}}}}}));
  // Each child of the list adds an item, whatever its name, so the stray node counts too.
  ASSERT_EQ(meta.GetItems().size(), 2U);
  EXPECT_EQ(meta.GetItems()[0].GetType(), "object");
  EXPECT_EQ(meta.GetItems()[1].GetType(), "");

  // A root of another name changes nothing.
  meta.Deserialize(*Build({"Metadata", {{"version", "9"}}, {}}));
  EXPECT_EQ(meta.GetVersion(), "");
  EXPECT_EQ(meta.GetItems().size(), 2U);
}

TEST(MetaModel, CopiesOfItemsOwnTheirDetails) {
  CJXWMetaItem source("Object");
  ObjectOf(source)->SetPoints({{1, 1}, {2, 2}});
  CJXWMetaItem copy(source);
  // If the two items shared one detail, this would empty the source's points as well.
  ObjectOf(copy)->GetPoints().clear();
  EXPECT_EQ(ObjectOf(source)->GetPoints().size(), 2U);

  CJXWMeta meta;
  meta.SetItems({source});
  // Copying the root must copy the details of its items too, or the kind set below would show in
  // both.
  CJXWMeta copied = meta;
  ObjectOf(copied.GetItems()[0])->SetKind("bus");
  EXPECT_EQ(ObjectOf(meta.GetItems()[0])->GetKind(), "");

  // A type of another kind brings a detail of its class, so copying stays sound.
  copy = source;
  copy.SetType("thermal");
  // The copy is made by the kind of the item, so the detail's class has to match it after SetType.
  const CJXWMetaItem thermal(copy);
  EXPECT_NE(std::dynamic_pointer_cast<CJXWMetaThermal>(thermal.GetDetail()), nullptr);
  // Passing through "OBJECT" gives the item a detail again, so the unknown type that follows has
  // one to drop.
  copy.SetType("OBJECT");
  copy.SetType("none of them");
  EXPECT_EQ(CJXWMetaItem(copy).GetDetail(), nullptr);
  // One of the same kind keeps what the detail holds.
  CJXWMetaItem renamed(source);
  // "OBJECT" and "Object" are the same kind, so the detail is not created anew and its two points
  // survive.
  renamed.SetType("OBJECT");
  EXPECT_EQ(ObjectOf(renamed)->GetPoints().size(), 2U);
}

}  // namespace
}  // namespace corvana::test
