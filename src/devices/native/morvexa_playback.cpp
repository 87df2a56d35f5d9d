// Playback sessions of a native device: the server plays a recording on a session of its own,
// which the receive and live threads read as they read live video.

#include "devices/native/morvexa_dev.h"

namespace corvana {

DeviceResult CMorvexaDev::ConnectPlayback(uint64_t p1, uint64_t p2, uint64_t p3) {
  NativeRoute before;
  NativeRoute route;
  {
    const Guard users(usersLock_);
    // Live video or another playback holds the threads.
    if (live_.IsRunning()) return DeviceResult::Failed;
    before = route_;
    route_.id = static_cast<int32_t>(static_cast<uint32_t>(p1));
    route_.channel = static_cast<int32_t>(p2);
    route_.stream = static_cast<int32_t>(p3);
    route = route_;
  }
  const auto port = PortOf(route.stream);
  if (!port || !live_.Start(*this, cmd_)) {
    // Nothing was started, so the audio that may be going on stays as it is.
    const Guard users(usersLock_);
    route_ = before;
    return DeviceResult::Failed;
  }
  std::shared_ptr<CNativeSession> session = CNativeSession::Open(
      {Settings().host.Str(), *port, static_cast<uint8_t>(route.channel + 1), address_.Str(),
       Settings().user.Str(), Settings().password.Str(), kelvaro::SessionMode::Playback});
  const bool opened = session != nullptr;
  {
    const Guard users(usersLock_);
    const std::lock_guard guard(sessionMutex_);
    // Talk and audio go on this session for as long as it lasts.
    session_ = std::move(session);
    users_.audioSession = false;
    users_.playback = opened;
  }
  if (opened && cmd_.Start(*this)) return DeviceResult::Done;
  StopSessionThreads();
  Reset();
  return DeviceResult::Failed;
}

DeviceResult CMorvexaDev::DisconnectPlayback() {
  {
    const Guard users(usersLock_);
    // Live video is not this command's to end.
    if (!users_.playback) return DeviceResult::Done;
  }
  StopSessionThreads();
  Reset();
  return DeviceResult::Done;
}

}  // namespace corvana
