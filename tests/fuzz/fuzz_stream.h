#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/containers/bytes.h"
#include "foundation/net/socket.h"

namespace corvana::fuzz {

// A peer's connection made of the fuzzer's bytes. They arrive a piece at a time, one piece more at
// each look, as from a peer whose data comes in segments; a read takes what has arrived, up to the
// buffer, and a peek sees it without taking it. After the last byte the connection is gone.
class PieceStream final : public ByteStream {
 public:
  // The piece size comes from the input's length, so that one input always splits the same way
  // and a reader meets its markers cut at every point across the corpus.
  explicit PieceStream(ByteView bytes) : bytes_(bytes), piece_(1 + bytes.size() % kPieceSizes) {}

  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds) override {
    if (at_ == bytes_.size()) return kIoFailed;
    arrived_ = std::min(bytes_.size(), std::max(arrived_, at_) + piece_);
    const size_t count = std::min(buffer.size(), arrived_ - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer.begin());
    if (flag != RecvFlag::Peek) at_ += count;
    return static_cast<IoCount>(count);
  }

 private:
  static constexpr size_t kPieceSizes = 1500;

  ByteView bytes_;
  size_t piece_;
  size_t arrived_ = 0;
  size_t at_ = 0;
};

}  // namespace corvana::fuzz
