#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvana {

using ByteView = std::span<const uint8_t>;
using ByteVector = std::vector<uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads bytes from outside. A read past the end gives zero or an empty view and the failure sticks,
// so a parser reads all its fields and asks Ok once.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : rest_(bytes) {}

  bool Ok() const { return ok_; }
  size_t Remaining() const { return rest_.size(); }
  // What has not been read, without consuming it.
  ByteView Rest() const { return rest_; }

  ByteView Bytes(size_t count) {
    if (count > rest_.size()) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    const ByteView bytes = rest_.first(count);
    rest_ = rest_.subspan(count);
    return bytes;
  }
  void Skip(size_t count) { Bytes(count); }

  uint8_t U8() { return BigEndian<uint8_t>(1); }
  uint16_t U16BE() { return BigEndian<uint16_t>(2); }
  uint32_t U24BE() { return BigEndian<uint32_t>(3); }
  uint32_t U32BE() { return BigEndian<uint32_t>(4); }
  uint16_t U16LE() { return LittleEndian<uint16_t>(); }
  uint32_t U32LE() { return LittleEndian<uint32_t>(); }
  uint64_t U64LE() { return LittleEndian<uint64_t>(); }

 private:
  template <typename Number>
  Number BigEndian(size_t size) {
    uint64_t value = 0;
    for (const uint8_t byte : Bytes(size)) value = value << 8 | byte;
    return static_cast<Number>(value);
  }

  template <typename Number>
  Number LittleEndian() {
    uint64_t value = 0;
    int shift = 0;
    for (const uint8_t byte : Bytes(sizeof(Number))) {
      value |= uint64_t{byte} << shift;
      shift += 8;
    }
    return static_cast<Number>(value);
  }

  ByteView rest_;
  bool ok_ = true;
};

// Appends fields to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(ByteVector& bytes) : bytes_(bytes) {}

  ByteWriter& Bytes(ByteView bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ByteWriter& Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count);
    return *this;
  }

  ByteWriter& U8(uint32_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  ByteWriter& U16BE(uint32_t value) { return U8(value >> 8).U8(value); }
  ByteWriter& U24BE(uint32_t value) { return U8(value >> 16).U16BE(value); }
  ByteWriter& U32BE(uint32_t value) { return U16BE(value >> 16).U16BE(value); }
  ByteWriter& U16LE(uint32_t value) { return U8(value).U8(value >> 8); }
  ByteWriter& U32LE(uint32_t value) { return U16LE(value).U16LE(value >> 16); }

 private:
  ByteVector& bytes_;
};

}  // namespace corvana
