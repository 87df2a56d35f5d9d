// A recorder's frame stream: the replies of one connection read frame by frame, as the stream
// thread reads them, each frame stamped and made the record of its channel, a mark once for every
// mapped channel. Both stream modes read the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "devices/recorder/stream_frame.h"
#include "fuzz/fuzz_stream.h"

namespace corvana {
namespace {

// The device channels 0 to 3 are mapped, to displays of their own.
const std::array<RecorderChannel, 4> kChannels = {
    RecorderChannel{.route = 1, .displayId = 10, .deviceChannel = 0, .stream = 0, .name = "A"},
    RecorderChannel{.route = 1, .displayId = 11, .deviceChannel = 1, .stream = 0, .name = "B"},
    RecorderChannel{.route = 2, .displayId = 12, .deviceChannel = 2, .stream = 1, .name = "C"},
    RecorderChannel{.route = 2, .displayId = 13, .deviceChannel = 3, .stream = 1, .name = "D"}};

void ReadStream(ByteView input, StreamMode mode) {
  fuzz::PieceStream stream(input);
  StreamFrameStamper stamper;
  const StreamFrameWaits waits{.header = 10ms, .payload = 10ms};
  while (std::optional<StreamFrame> frame = ReadStreamFrame(stream, waits)) {
    StreamFrameHeader& header = frame->header;
    if (header.type == StreamFrameType::Mark) {
      for (const RecorderChannel& channel : kChannels) ConvertStreamHeader(header, {}, channel);
      continue;
    }
    if (header.channel < kChannels.size()) {
      if (header.type == StreamFrameType::Video) stamper.Stamp(header, mode);
      ConvertStreamHeader(header, std::move(frame->payload), kChannels[header.channel]);
    }
    // Each play reply counts its frames from the start.
    if (header.last && mode == StreamMode::Play) stamper.Clear();
  }
}

}  // namespace
}  // namespace corvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const corvana::StreamMode mode : {corvana::StreamMode::Play, corvana::StreamMode::Method}) {
    corvana::ReadStream(corvana::ByteView(data, size), mode);
  }
  return 0;
}
