// A session description: every choice that the client takes from a DESCRIBE reply, and the URL of
// each track's SETUP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "streaming/rtsp/rtsp_reply.h"
#include "streaming/rtsp/sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvana;
  const std::string_view text = AsText(ByteView(data, size));
  for (const std::string& control : ParseSdpControls(text).controls) {
    ResolveTrackUrl(control, "rtsp://127.0.0.1/live/", "rtsp://127.0.0.1:554/live");
  }
  ParseSdpVideo(text);
  ParseSdpAudio(text);
  ParseSdpMetadata(text);
  ParseSdpBackchannel(text);
  for (const AudioDirection direction : {AudioDirection::Receive, AudioDirection::Send}) {
    FindAudioSection(text, direction);
    GetControlValue(text, true, direction);
  }
  GetControlValue(text, false, AudioDirection::Receive);
  return 0;
}
