/*
 * Checks the byte frames built for three serial PTZ protocols and the reading of the cameras'
 * replies. One table sends option strings through Encode, which picks the protocol's encoder, and
 * compares the result as hex text. A second table gives raw bytes and a context to ReadSerialReply
 * and expects either a decoded reply or none. Plain tests between them cover position frames,
 * speeds, the choice of line and protocol, and the reading of software presets.
 */
#include "devices/ptz/serial_frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/hex_bytes.h"

namespace corvana {
namespace {

using test::HexBytes;
using test::HexText;

struct FrameCase {
  const char* name;
  PtzProtocol protocol;
  std::string_view query;
  std::string_view bytes;  // empty: the protocol refuses the command
  // Matters to WQRT-417ZM alone, whose zoom frames take one of two forms depending on whether the
  // camera answered its initialisation.
  bool initAnswered = false;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FrameCase& test, std::ostream* out) { *out << test.name; }

std::optional<ByteVector> Encode(const FrameCase& test) {
  const CTokenList query = CTokenList::FromOptions(test.query);
  switch (test.protocol) {
    case PtzProtocol::PelcoD: return pelco_d::Encode(query);
    case PtzProtocol::Spd3750: return spd3750::Encode(query);
    case PtzProtocol::Wqrt417zm: return wqrt::Encode(query, test.initAnswered);
    // The internal protocol has no serial frame, so it leaves the switch and counts as refused.
    case PtzProtocol::Internal: break;
  }
  return std::nullopt;
}

class SerialFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(SerialFrame, HoldsTheProtocolsBytes) {
  const auto bytes = Encode(GetParam());
  if (GetParam().bytes.empty()) {
    // The message is built only when the expectation fails, which is when bytes holds a value, so
    // the dereference does not meet an empty optional.
    EXPECT_FALSE(bytes) << HexText(*bytes);
  } else {
    // Ends the test on a refused command, before the dereference below.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(HexText(*bytes), GetParam().bytes);
  }
}

constexpr auto kPelco = PtzProtocol::PelcoD;
constexpr auto kSpd = PtzProtocol::Spd3750;
constexpr auto kWqrt = PtzProtocol::Wqrt417zm;

// A Pelco-D frame ends in the low byte of the sum of the bytes after FF: 01+04+20 gives 25. Speed
// 5 becomes 20 hex and speed 10 stops at 3F; preset 300 is 012C hex and keeps only 2C. Spd3750
// ends in the inverted sum of the bytes between A0 and AF: 01+02+30 is 33, inverted CC. WQRT-417ZM
// writes signed speeds as hex text, so left at 100 is FF9C, sent as 46 46 39 43, and before A5
// come two hex digits of the sum of all earlier bytes.
INSTANTIATE_TEST_SUITE_P(
    Commands, SerialFrame,
    testing::Values(
        FrameCase{"PelcoLeft", kPelco, "Command=Left&Speed=5", "FF 01 00 04 20 00 25"},
        FrameCase{"PelcoLeftAtMostSpeed63", kPelco, "Command=Left&Speed=10",
                  "FF 01 00 04 3F 00 44"},
        FrameCase{"PelcoNoSpeedIsFive", kPelco, "Command=down&Speed=0", "FF 01 00 10 00 20 31"},
        FrameCase{"PelcoDiagonal", kPelco, "Command=RightDown&Speed=3", "FF 01 00 12 13 13 39"},
        FrameCase{"PelcoZoomInTwoFrames", kPelco, "Command=Tele&Speed=5",
                  "FF 01 00 25 00 11 37 FF 01 00 20 00 00 21"},
        FrameCase{"PelcoFocus", kPelco, "Command=FocusOut&Speed=10",
                  "FF 01 00 27 00 22 4A FF 01 00 80 00 00 81"},
        FrameCase{"PelcoIris", kPelco, "Command=IrisClose", "FF 01 04 00 00 00 05"},
        FrameCase{"PelcoCameraPresetLowByte", kPelco, "Command=PresetMove&PresetNo=300",
                  "FF 01 00 07 00 2C 34"},
        FrameCase{"PelcoStopOfAnyCommand", kPelco, "Command=Up&Stop=1", "FF 01 00 00 00 00 01"},
        FrameCase{"PelcoNoWiper", kPelco, "Command=WiperOn", ""},
        FrameCase{"SpdRight", kSpd, "Command=Right&Speed=5", "A0 01 00 00 02 30 00 00 00 AF CC"},
        FrameCase{"SpdDiagonalAtMost63", kSpd, "Command=LeftUp&Speed=10",
                  "A0 01 00 00 0C 3F 3F 00 00 AF 74"},
        FrameCase{"SpdFocusAtMost8", kSpd, "Command=FocusIn&Speed=11",
                  "A0 01 00 02 00 00 00 08 00 AF F4"},
        FrameCase{"SpdPreset", kSpd, "Command=PresetSet&PresetNo=7&UseSoftwarePreset=1",
                  "A0 01 00 00 03 07 00 00 00 AF F4"},
        FrameCase{"SpdStop", kSpd, "Command=Tele&Stop=1", "A0 01 00 00 00 00 00 00 00 AF FE"},
        FrameCase{"SpdNoIris", kSpd, "Command=IrisOpen", ""},
        FrameCase{"WqrtLeftSlowest", kWqrt, "Command=Left&Speed=1",
                  "A0 0E 34 46 46 39 43 00 00 00 00 45 41 A5"},
        FrameCase{"WqrtDiagonal", kWqrt, "Command=RightDown&Speed=5",
                  "A0 0E 34 31 33 38 38 31 33 38 38 38 41 A5"},
        // 40,000 would read as a move down.
        FrameCase{"WqrtSpeedLimitedToItsSignedField", kWqrt, "Command=Up&Speed=40",
                  "A0 0E 34 00 00 00 00 38 30 30 31 41 42 A5"},
        FrameCase{"WqrtStop", kWqrt, "Command=Left&Stop=1",
                  "A0 0E 34 00 00 00 00 00 00 00 00 45 32 A5"},
        FrameCase{"WqrtZoomAnswered", kWqrt, "Command=Tele&Speed=5",
                  "A0 0E 48 09 01 C5 5F 02 00 00 26 34 43 A5", true},
        FrameCase{"WqrtZoomUnansweredAtMost8", kWqrt, "Command=Tele&Speed=10",
                  "A0 0E 48 06 01 A0 11 00 08 00 AF 36 35 A5"},
        FrameCase{"WqrtZoomStopAnswered", kWqrt, "Command=Wide&Stop=1",
                  "A0 0E 48 09 01 C5 5F 0C 00 00 30 36 30 A5", true},
        FrameCase{"WqrtZoomStopUnanswered", kWqrt, "Command=Wide&Stop=1",
                  "A0 0E 48 06 01 A0 10 00 00 00 AF 35 43 A5"},
        FrameCase{"WqrtNoFocus", kWqrt, "Command=FocusIn", ""},
        FrameCase{"WqrtNoCameraPreset", kWqrt, "Command=PresetMove&PresetNo=2", ""}),
    [](const testing::TestParamInfo<FrameCase>& test) { return std::string(test.param.name); });

// Positions are sent high byte first in Pelco-D, so 1000 is 03 E8, and 300 in a WQRT-417ZM zoom
// frame is 01 2C. The pan and tilt frame carries text instead: 100 is 0064, sent as 30 30 36 34.
// In WQRT-417ZM frames the second byte is the length of the whole frame, 13 hex for nineteen
// bytes. Frames with C5 also hold an inner sum that starts at C5: C5+36 gives FB.
TEST(SerialFrames, OfPositionsAndInitialisation) {
  EXPECT_EQ(HexText(pelco_d::QueryPosition(PtzAxis::Tilt)), "FF 01 00 53 00 00 54");
  EXPECT_EQ(HexText(pelco_d::SetPosition(PtzAxis::Pan, 1000)), "FF 01 00 4B 03 E8 37");
  EXPECT_EQ(HexText(wqrt::Initialise()), "A0 0E 48 09 01 C5 8D 00 00 00 52 41 34 A5");
  EXPECT_EQ(HexText(wqrt::PanTiltQuery()), "A0 06 40 45 36 A5");
  EXPECT_EQ(HexText(wqrt::PanTiltSet(100, 200)),
            "A0 13 35 30 30 36 34 30 30 43 38 32 33 32 38 00 35 43 A5");
  EXPECT_EQ(HexText(wqrt::ZoomQuery(true)), "A0 0E 48 09 01 C5 36 00 00 00 FB 46 36 A5");
  EXPECT_EQ(HexText(wqrt::ZoomQuery(false)), "A0 0E 48 06 01 A0 82 00 00 00 AF 43 45 A5");
  EXPECT_EQ(HexText(wqrt::ZoomSet(true, 300)), "A0 0E 48 09 01 C5 49 01 2C 00 3B 37 36 A5");
  EXPECT_EQ(HexText(wqrt::ZoomSet(false, 300)), "A0 0E 48 06 01 A0 12 01 2C 00 AF 38 42 A5");
  EXPECT_EQ(HexText(wqrt::ZoomCommit()), "A0 0E 48 09 01 C5 4D 00 00 00 12 32 34 A5");
}

TEST(SerialFrames, WqrtSpeedsGrowByStepsUpToTheSignedLimit) {
  const auto speed = [](std::string_view query) {
    return WqrtSpeed(CTokenList::FromOptions(query));
  };
  EXPECT_EQ(speed("Command=Left&Speed=2"), 500);
  // The steps are uneven for low speeds; from 5 on, the results here are a thousand times the
  // speed until the limit of 32767, the largest signed 16-bit value.
  EXPECT_EQ(speed("Command=Left&Speed=4"), 3000);
  // A missing speed counts as 5.
  EXPECT_EQ(speed("Command=Left"), 5000);
  EXPECT_EQ(speed("Command=Left&Speed=32"), 32000);
  // A thousand times this speed does not fit into 32 bits, so the limit has to hold without an
  // overflow on the way.
  EXPECT_EQ(speed("Command=Left&Speed=2147483647"), 32767);
  // Zoom has a scale of its own that ends at 8, and a command that is neither a move nor a zoom
  // has speed 0.
  EXPECT_EQ(speed("Command=Wide&Speed=11"), 8);
  EXPECT_EQ(speed("Command=PresetMove&Speed=11"), 0);
}

TEST(SerialFrames, ChooseTheLineAndProtocolWithoutRegardToCase) {
  EXPECT_EQ(SerialLineOf(CTokenList::FromOptions("Port=rs485")), SerialLine::Rs485);
  EXPECT_EQ(SerialLineOf(CTokenList::FromOptions("Port=RS232")), SerialLine::Other);
  EXPECT_EQ(SerialLineOf(CTokenList::FromOptions("")), SerialLine::Other);
  EXPECT_EQ(FindPtzProtocol("pelco-d"), PtzProtocol::PelcoD);
  // An empty name is a valid choice, the internal protocol, whereas an unknown name finds nothing.
  EXPECT_EQ(FindPtzProtocol(""), PtzProtocol::Internal);
  EXPECT_EQ(FindPtzProtocol("Pelco-P"), std::nullopt);
}

TEST(SerialFrames, ASoftwarePresetIsThreeNumbers) {
  const auto preset = [](std::string_view numbers) {
    return ReadSoftwarePreset(CTokenList::FromOptions("PresetNo=" + std::string(numbers)));
  };
  // Negative numbers are accepted. Both fewer and more than three numbers are refused, rather than
  // filled up or cut.
  EXPECT_EQ(preset("100,-1,3"), (PtzPosition{100, -1, 3}));
  EXPECT_EQ(preset("100"), std::nullopt);
  EXPECT_EQ(preset("1,2,3,4"), std::nullopt);
}

struct ReplyCase {
  const char* name;
  std::string_view bytes;
  SerialReplyContext context;
  // Empty when the bytes are not a reply to a PTZ query and so belong to the camera's ordinary
  // data.
  std::optional<SerialReply> reply;
};

void PrintTo(const ReplyCase& test, std::ostream* out) { *out << test.name; }

class SerialReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(SerialReplies, AreToldFromTheCamerasOwnData) {
  EXPECT_EQ(ReadSerialReply(HexBytes(GetParam().bytes), GetParam().context), GetParam().reply);
}

// In the order used here, the first flag admits WQRT-417ZM replies and the second says that the
// initialisation was answered. The number goes with the length of the awaited reply: 15 for pan
// and tilt or the newer zoom form, 12 for the older zoom form.
constexpr SerialReplyContext kPelcoLast = {};
constexpr SerialReplyContext kInitialising = {true, false, 5};
constexpr SerialReplyContext kPositionAnswered = {true, true, 15};
constexpr SerialReplyContext kPositionUnanswered = {true, false, 15};
constexpr SerialReplyContext kShortZoom = {true, false, 12};

// The same bytes can be a reply or plain data, depending on the context: a pan and tilt reply of
// fifteen bytes is refused while one of twelve is awaited. Pan and tilt are hex text, so 30 31 32
// 33 reads as 0123, while zoom is two raw bytes, 01 2C for 300. Pelco-D replies are recognised in
// either kind of context. Bytes that stop before their values are refused.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SerialReplies,
    testing::Values(
        ReplyCase{"PelcoPan", "FF 01 00 59 03 E8 45", kPelcoLast, SerialReply{.pan = 1000}},
        ReplyCase{"PelcoZoomWhileWqrtRuns", "FF 01 00 5D 00 1E 7C", kShortZoom,
                  SerialReply{.zoom = 30}},
        ReplyCase{"PelcoOtherData", "FF 01 00 20 00 00 21", kPelcoLast, std::nullopt},
        ReplyCase{"PelcoCutShort", "FF 01 00 59 03", kPelcoLast, std::nullopt},
        ReplyCase{"WqrtInitialised", "A0 0F 68 C5 8D 00 00 00 00 00 00 00 00 00 A5", kInitialising,
                  SerialReply{.initAnswer = true}},
        ReplyCase{"WqrtInitialisedOnlyOnce", "A0 0F 68 C5 8D", kPositionAnswered, std::nullopt},
        ReplyCase{"WqrtRepliesOnlyAfterItsCommands", "A0 0F 68 C5 8D", kPelcoLast, std::nullopt},
        ReplyCase{"WqrtPanTiltAsText", "A0 0F 60 00 30 31 32 33 30 41 42 43 00 00 A5",
                  kPositionUnanswered, SerialReply{.pan = 0x123, .tilt = 0xABC}},
        ReplyCase{"WqrtPanTiltOnlyWhenAsked", "A0 0F 60 00 30 31 32 33 30 41 42 43 00 00 A5",
                  kShortZoom, std::nullopt},
        ReplyCase{"WqrtPanTiltCutShort", "A0 0F 60 00 30 31 32", kPositionUnanswered, std::nullopt},
        ReplyCase{"WqrtZoomAnswered", "A0 0F 68 C5 36 00 00 01 2C 00 00 00 00 00 A5",
                  kPositionAnswered, SerialReply{.zoom = 300}},
        ReplyCase{"WqrtZoomUnanswered", "A0 0C 68 A0 82 01 2C 00 00 00 00 A5", kShortZoom,
                  SerialReply{.zoom = 300}},
        ReplyCase{"WqrtZoomOfTheOtherForm", "A0 0C 68 A0 82 01 2C 00 00 00 00 A5",
                  kPositionAnswered, std::nullopt}),
    [](const testing::TestParamInfo<ReplyCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvana
