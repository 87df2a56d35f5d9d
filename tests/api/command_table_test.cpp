// The host's commands as the command table runs them: which codes reach which operation, how
// their arguments are read, and what they refuse.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "api/display_fixture.h"
#include "platform/code_page.h"

namespace corvana::test {
namespace {

using Commands = DisplayObjectTest;

TEST_F(Commands, CodesOutsideTheTableReturnOneAndDoNothing) {
  StartAndEnable();
  Current().Forget();
  for (const int32_t code : {0, 12, 0x10000000, 0x1000000C, -1, -0x0FFFFFF9, INT_MIN}) {
    EXPECT_EQ(RunCode(code, 1, 1), 1) << code;
  }
  EXPECT_TRUE(Current().calls.empty());
  EXPECT_EQ(display_.CornerText(1), "");
}

TEST_F(Commands, LowCodesTakeUtf16AndHighCodes8BitText) {
  StartAndEnable();
  const std::u16string wide = u"Tor S\u00fcd";
  const std::string narrow =
      "Tor S\xc3\xbc"
      "d";
  EXPECT_EQ(Run(CommandCode::SetCornerText, reinterpret_cast<intptr_t>(wide.c_str()), 2), 1);
  // UTF-16 becomes the thread's code page: UTF-8 on Linux, a Windows code page there.
  EXPECT_EQ(display_.CornerText(2), platform::FromWide(wide, platform::CodePage::ThreadAnsi));
  EXPECT_EQ(RunNarrow(CommandCode::SetCornerText, reinterpret_cast<intptr_t>(narrow.c_str()), 3),
            1);
  EXPECT_EQ(display_.CornerText(3), narrow);

  const std::u16string face = u"DejaVu Sans";
  Run(CommandCode::SetFont, reinterpret_cast<intptr_t>(face.c_str()), 20, 0xFFFFFFFF, 0xFF000000);
  RunNarrow(CommandCode::SetFont, reinterpret_cast<intptr_t>("DejaVu Sans"), 20, 0xFFFFFFFF,
            0xFF000000);
  EXPECT_EQ(Current().Named("SetFont"),
            std::vector<std::string>(2, "SetFont(DejaVu Sans, 20, FFFFFFFF, FF000000, 1)"));

  const std::u16string path = u"/images/no-video.png";
  Run(CommandCode::SetNoVideoImage, reinterpret_cast<intptr_t>(path.c_str()));
  RunNarrow(CommandCode::SetNoVideoImage, reinterpret_cast<intptr_t>("/images/no-video.png"));
  const std::vector<std::string> loads = Current().Named("LoadImage");
  ASSERT_EQ(loads.size(), 4U);  // each with the video-loss image, which has no file here
  EXPECT_EQ(loads[0], "LoadImage(/images/no-video.png)");
  EXPECT_EQ(loads[2], loads[0]);
}

TEST_F(Commands, NullStringsAreEmptyAndSmallNarrowCornerTextsNameAResource) {
  StartAndEnable();
  display_.SetCornerText(0, "before");
  EXPECT_EQ(Run(CommandCode::SetCornerText, 0, 0), 1);
  EXPECT_EQ(display_.CornerText(0), "");
  display_.SetCornerText(1, "before");
  // This library has no string resources, so the text is empty; the pointer is never read.
  EXPECT_EQ(RunNarrow(CommandCode::SetCornerText, 0x1234, 1), 1);
  EXPECT_EQ(display_.CornerText(1), "");
}

TEST_F(Commands, CornerTextOutsideTheFourHundredChangesNothing) {
  StartAndEnable();
  for (const intptr_t index : {intptr_t{400}, intptr_t{-1}}) {
    EXPECT_EQ(RunNarrow(CommandCode::SetCornerText, reinterpret_cast<intptr_t>("x"), index), 1);
  }
  for (int index = 0; index < 400; ++index) ASSERT_EQ(display_.CornerText(index), "") << index;
}

TEST_F(Commands, PtzModeTakesEffectInAChannelEnabledAfterIt) {
  ASSERT_EQ(Run(CommandCode::Start, reinterpret_cast<intptr_t>(kHostWindow)), 1);
  EXPECT_EQ(display_.TextFlags(), kOsdCornerTexts);
  EXPECT_EQ(Run(CommandCode::SetPtzMode, 1), 1);
  EXPECT_EQ(display_.TextFlags(), kOsdCornerTexts | kOsdPtz);
  EXPECT_EQ(Run(CommandCode::Enable, 1), 1);
  EXPECT_EQ(display_.Channel(0).GetSettings(), "DeviceType=PTZ");
  EXPECT_TRUE(display_.Channel(0).IsPtzDevice());

  // Only the low 32 bits count.
  EXPECT_EQ(Run(CommandCode::SetPtzMode, static_cast<intptr_t>(uint64_t{1} << 32)), 1);
  EXPECT_EQ(display_.TextFlags(), kOsdCornerTexts);
  EXPECT_EQ(display_.Channel(0).GetSettings(), "DeviceType=PTZ");
  EXPECT_EQ(Run(CommandCode::Enable, 1), 1);
  EXPECT_EQ(display_.Channel(0).GetSettings(), "");
}

TEST_F(Commands, WithoutARendererStartFailsAndTheRendererCommandsDoNothing) {
  rendererCreates_ = false;
  EXPECT_EQ(Run(CommandCode::Start, reinterpret_cast<intptr_t>(kHostWindow)), 0);
  EXPECT_EQ(display_.Renderer(), nullptr);
  EXPECT_EQ(Run(CommandCode::Resize), 0);
  EXPECT_EQ(RunNarrow(CommandCode::SetFont, reinterpret_cast<intptr_t>("Sans"), 12), 1);
  EXPECT_EQ(RunNarrow(CommandCode::SetNoVideoImage, reinterpret_cast<intptr_t>("/x.png")), 1);
  EXPECT_FALSE(display_.HasNoVideoImage());
  ASSERT_EQ(made_.size(), 1U);
  EXPECT_EQ(made_[0]->calls, std::vector<std::string>{"Create(FF202020, , -1)"});
}

TEST_F(Commands, ASecondStartLeavesOneWorkingRenderer) {
  StartAndEnable();
  ASSERT_EQ(Run(CommandCode::Start, reinterpret_cast<intptr_t>(kHostWindow)), 1);
  ASSERT_EQ(made_.size(), 2U);
  EXPECT_EQ(made_[0]->LiveCells(), 0);
  EXPECT_FALSE(made_[0]->IsCreated());
  EXPECT_EQ(made_[1]->LiveCells(), kChannelCount);
  EXPECT_EQ(display_.Renderer().get(), made_[1].get());
  EXPECT_TRUE(display_.DisplayThread().IsRunning());
  EXPECT_EQ(Run(CommandCode::Resize), 1);
}

TEST_F(Commands, AResizeAfterTheWindowIsGoneSucceedsOverAnEmptyArea) {
  StartAndEnable();
  windows_->windows.erase(kHostWindow);
  EXPECT_EQ(Run(CommandCode::Resize), 1);
  const RECT cell = display_.CellAt(0)->rect;
  EXPECT_EQ(cell.right - cell.left, 0);
  EXPECT_EQ(cell.bottom - cell.top, 0);
}

TEST_F(Commands, EnableAndConnectingShowTheirStateAtOnce) {
  StartAndEnable();
  EXPECT_TRUE(display_.Channel(0).active);
  Current().Forget();
  EXPECT_EQ(Run(CommandCode::SetConnecting), 1);
  EXPECT_TRUE(display_.Channel(0).connecting);
  EXPECT_TRUE(Current().Has("Present({0,0,640,480})"));
  EXPECT_EQ(Run(CommandCode::Enable, 0), 1);
  EXPECT_FALSE(display_.Channel(0).active);
}

ConnectInfo Info(const char* host, uint32_t port, const char* path, const char* user,
                 const char* password, const char* url = "") {
  ConnectInfo info{};
  std::strncpy(info.host, host, sizeof info.host - 1);
  info.port = port;
  std::strncpy(info.path, path, sizeof info.path - 1);
  std::strncpy(info.user, user, sizeof info.user - 1);
  std::strncpy(info.password, password, sizeof info.password - 1);
  std::strncpy(info.url, url, sizeof info.url - 1);
  return info;
}

TEST_F(Commands, ConnectNamesTheStreamByItsUrlOrItsParts) {
  EXPECT_EQ(Run(CommandCode::Connect, 0), 0);

  // Port 9 of loopback has no camera; the device retries until it is disconnected.
  const ConnectInfo parts = Info("127.0.0.1", 9, "h264", "viewer", "pw");
  EXPECT_EQ(Run(CommandCode::Connect, reinterpret_cast<intptr_t>(&parts)), 1);
  EXPECT_EQ(display_.StreamKey(), "viewer:pw@127.0.0.1:9/h264");
  EXPECT_EQ(Run(CommandCode::Connect, reinterpret_cast<intptr_t>(&parts)), 0);  // key taken
  EXPECT_EQ(Run(CommandCode::Disconnect), 1);

  const ConnectInfo named = Info("127.0.0.1", 9, "h264", "", "", "rtsp://gate/main");
  EXPECT_EQ(Run(CommandCode::Connect, reinterpret_cast<intptr_t>(&named)), 1);
  EXPECT_EQ(display_.StreamKey(), "rtsp://gate/main");
  EXPECT_EQ(Run(CommandCode::Disconnect), 1);
}

TEST_F(Commands, ConnectReadsEveryFieldWithinItsSize) {
  ConnectInfo full{};
  std::memset(&full, 'x', sizeof full);
  // 127.0.0.1 with the first number in octal, so that the field is full and needs no lookup.
  const std::string host = std::string(sizeof full.host - 9, '0') + "177.0.0.1";
  std::memcpy(full.host, host.data(), sizeof full.host);
  full.port = 0xFFFF0000 + 554;  // signed in the key
  std::memset(full.path, 'p', sizeof full.path);
  std::memset(full.user, 'u', sizeof full.user);
  std::memset(full.password, 'w', sizeof full.password);
  std::memset(full.url, 0, sizeof full.url);
  EXPECT_EQ(Run(CommandCode::Connect, reinterpret_cast<intptr_t>(&full)), 1);
  EXPECT_EQ(display_.StreamKey(), std::string(64, 'u') + ":" + std::string(64, 'w') + "@" + host +
                                      ":" + std::to_string(static_cast<int32_t>(full.port)) + "/" +
                                      std::string(128, 'p'));
  EXPECT_EQ(Run(CommandCode::Disconnect), 1);
}

}  // namespace
}  // namespace corvana::test
