// An HTTP server's replies on a kept connection: each header and the body it announces, by length
// or in chunks, as the client reads them; a whole reply is then read as the recorder's answer to a
// search.

#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/recorder/recorder_requests.h"
#include "foundation/net/http_client.h"
#include "fuzz/fuzz_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvana;
  fuzz::PieceStream stream(ByteView(data, size));
  constexpr int kReplies = 2;
  for (int reply = 0; reply < kReplies; ++reply) {
    std::string response;
    if (!ReadHttpReply(stream, response)) break;
    SearchReplyBody(response);
  }
  return 0;
}
