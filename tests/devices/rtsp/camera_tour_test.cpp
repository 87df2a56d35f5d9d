#include <gtest/gtest.h>

#include <atomic>

#include "devices/device_manager.h"
#include "devices/rtsp/rtp_dev.h"
#include "foundation/text/strings.h"
#include "support/loopback.h"
#include "support/result_host.h"
#include "support/wait.h"

namespace corvana {
namespace {

using test::WaitUntil;

// The camera that the manager made last, so that the test can look at its channel.
std::atomic<CRTPDev*> g_camera = nullptr;

std::unique_ptr<CBaseDev> MakeWatchedCamera(DeviceOwner owner, const DeviceSettings& settings,
                                            const HostCallbacks& callbacks) {
  auto camera = std::make_unique<CRTPDev>(std::move(owner), settings, callbacks);
  g_camera = camera.get();
  return camera;
}

constexpr DeviceKind kKinds[] = {
    {DeviceType::RtspCamera, &MakeWatchedCamera, &StampRtspCameraRouting,
     &ConfigureRtspCameraEvents},
};

// Tours driven through the device manager, on a camera that takes the session and stays mute.
class CameraTourThroughTheManager : public testing::Test {
 protected:
  CameraTourThroughTheManager() {
    settings_.key = FormatString("admin:secret@127.0.0.1:%d/live", listener_.Port());
    settings_.type = DeviceType::RtspCamera;
    settings_.host = "127.0.0.1";
    settings_.port = listener_.Port();
    settings_.channelCount = 1;
    settings_.streamPaths[0] = "live";
    settings_.transports.fill(RtspTransport::Tcp);
  }
  ~CameraTourThroughTheManager() override { EXPECT_TRUE(manager_.Shutdown()); }

  DeviceResult Send(DeviceCommandCode code, uint64_t p1 = 0, uint64_t p2 = 0, uint64_t p3 = 0) {
    CommandRecord command{.code = code, .p1 = p1, .p2 = p2, .p3 = p3};
    command.name = settings_.key.View();
    EXPECT_TRUE(manager_.Dispatch(command));
    return command.result;
  }
  DeviceResult Ptz(const char* query) { return Send(DEVCMD_PTZ, 0, ToParam(query)); }

  void Connect() {
    Send(DEVCMD_CONNECT_VIDEO);
    session_ = listener_.Accept();
    ASSERT_TRUE(session_);
    ASSERT_TRUE(WaitUntil([&] { return Channel().VideoUsers() == 1; }));
  }
  CRTPBaseDev& Channel() { return *g_camera.load()->Channel(0); }

  test::LoopbackListener listener_;
  DeviceSettings settings_;
  test::ResultHost host_;
  CJXW manager_{host_.Callbacks(), DeviceKinds{kKinds}};
  Socket session_;
};

TEST_F(CameraTourThroughTheManager, StartsStopsAndEndsAtTheDisconnect) {
  ASSERT_TRUE(manager_.CreateDevice(&settings_));
  Connect();
  EXPECT_EQ(Send(DEVCMD_SET_HOME_PRESET, 0, 1, ToParam("PresetNo=4&HomeDwell=3")),
            DeviceResult::Done);

  EXPECT_EQ(Ptz("Command=PresetTourStart&TourList=1,3|2,3"), DeviceResult::Done);
  EXPECT_TRUE(Channel().HasTour());
  EXPECT_EQ(Ptz("Command=Left&Stop=1"), DeviceResult::Done);
  EXPECT_FALSE(Channel().HasTour());

  EXPECT_EQ(Ptz("Command=PresetTourStart&TourList=1|2"), DeviceResult::Done);
  ASSERT_TRUE(Channel().HasTour());
  Clock::Advance(4s);
  Send(DEVCMD_DISCONNECT_VIDEO);
  ASSERT_TRUE(WaitUntil([&] { return Channel().VideoUsers() == 0 && !Channel().HasTour(); }));
}

TEST_F(CameraTourThroughTheManager, EndsWithTheDeviceThatItMoves) {
  ASSERT_TRUE(manager_.CreateDevice(&settings_));
  Connect();
  EXPECT_EQ(Ptz("Command=PresetTourStart&TourList=1|2"), DeviceResult::Done);
  EXPECT_TRUE(manager_.DeleteDevice(settings_.key.View()));
  EXPECT_TRUE(manager_.RemoveAllDevices());
}

}  // namespace
}  // namespace corvana
