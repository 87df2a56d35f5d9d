// Thermal readings under a host that has set a locale with a decimal comma.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>

#include "display/display_fixture.h"
#include "display/metadata/sent_tree.h"
#include "display/metadata/thermal.h"
#include "foundation/text/strings.h"

namespace corvana::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Makes the comma locale once for the suite and puts it in force around each test. The locale
// belongs to the whole process, so what SetUp switches on, TearDown has to switch off.
class CommaLocale : public DisplayTest {
 protected:
  // Few machines carry such a locale, so the test makes one of its own.
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("corvana-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.utf8").string() + "' >/dev/null 2>&1";
    // NOLINTBEGIN(concurrency-mt-unsafe): before the test starts a thread
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The C library looks in LOCPATH when a locale is asked for by name, so it must be set before
    // SetUp calls setlocale.
    setenv("LOCPATH", folder_.c_str(), 1);
    // NOLINTEND(concurrency-mt-unsafe)
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  void SetUp() override {
    DisplayTest::SetUp();
    // NOLINTNEXTLINE(concurrency-mt-unsafe): as a host does, before it shows anything
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // The std::locale constructor throws for an unknown name, so the setlocale check before it
    // turns a missing locale into a plain test failure.
    std::locale::global(std::locale("de_DE.UTF-8"));
    // Proves that the comma is in force; without it the test could pass under a locale that writes
    // points.
    ASSERT_EQ(FormatString("%.1f", 1.5), "1,5");
  }

  void TearDown() override {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");  // NOLINT(concurrency-mt-unsafe)
  }

  static inline std::filesystem::path folder_;
};

TEST_F(CommaLocale, ReadingsAreReadWrittenAndDrawnWithAPoint) {
  CJXWMetaItem item("thermal");
  auto& thermal = dynamic_cast<CJXWMetaThermal&>(*item.GetDetail());
  thermal.SetBaseWidth(640);
  thermal.SetBaseHeight(480);
  thermal.GetRegion().SetType("rect");
  // With units of 2 by 1 the 320 wide region splits into two cells of 160, one for each of the two
  // readings below.
  thermal.GetRegion().SetPoints({{0, 0}, {320, 240}});
  thermal.GetRegion().SetUnitWidth(2);
  thermal.GetRegion().SetUnitHeight(1);
  thermal.GetRegion().SetThreshold(36.5);
  CJXWMetaThermalObject object;
  object.SetUseData("Temperature");
  object.SetTemperature("20.5,31.5");
  thermal.SetObjects({object});

  CSerializationInfo written;
  item.Serialize(written);
  EXPECT_THAT(Outline(written), HasSubstr("Threshold=36.500000"));
  CJXWMetaItem read;
  // AsSent lowers the value names, as Deserialize looks them up in lower case.
  read.Deserialize(*AsSent(written));
  const auto& back = dynamic_cast<const CJXWMetaThermal&>(*read.GetDetail());
  // A parser that followed the locale would stop at the point and give 36.
  EXPECT_EQ(back.GetRegion().GetThreshold(), 36.5);
  EXPECT_THAT(back.GetObjects()[0].temperatures, ElementsAre(20.5, 31.5));

  ASSERT_TRUE(list_.SetChannelActive(0, true));
  ASSERT_TRUE(list_.OpenChannel({}));
  ASSERT_TRUE(Upload({640, 480}));
  list_.Channel(0).thermalMode = ThermalMode::Region;
  // The cursor lies in the left cell, so the reading expected beside it is 20.5.
  list_.SetThermalCursor(POINT{10, 10});
  CJXWMeta meta;
  meta.SetVersion("1");
  meta.SetItems({read});
  list_.Channel(0).SetMetadata(std::move(meta), 0);
  Render();
  EXPECT_THAT(renderer_->Named("DrawText"), testing::Contains(HasSubstr("\"[20.5 C]\"")));
  // The average is (20.5 + 31.5) / 2 = 26.0.
  EXPECT_THAT(renderer_->Named("DrawCellText"),
              testing::Contains(HasSubstr("\"MAX=31.5 C, MIN=20.5 C, AVG=26.0 C\"")));
}

}  // namespace
}  // namespace corvana::test
