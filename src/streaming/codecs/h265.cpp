#include "streaming/codecs/h265.h"

#include <algorithm>
#include <array>

namespace corvana {
namespace {

enum NalType : uint8_t {
  kFirstIrap = 16,  // BLA, IDR and CRA pictures up to 21
  kLastIrap = 21,
  kVps = 32,
  kSps = 33,
  kPps = 34,
  kAccessUnitDelimiter = 35,
  kPrefixSei = 39,
  kSuffixSei = 40,
  kLastSingle = 40,
  kAggregation = 48,
  kFragmentation = 49,
};

constexpr size_t kNalHeaderSize = 2;
constexpr size_t kDonlSize = 2;
constexpr size_t kDondSize = 1;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuTypeMask = 0x3f;
constexpr uint8_t kHeaderKeptBits = 0x81;  // forbidden_zero_bit and the top bit of the layer id
constexpr size_t kSpsBytesRead = 512;

uint8_t TypeOf(uint8_t header) { return header >> 1 & 0x3f; }
bool IsIrap(uint8_t type) { return type >= kFirstIrap && type <= kLastIrap; }

// The picture size from an SPS that the stream carries, given from its first byte after the NAL
// header.
void UpdateSizeFromFrame(ByteView sps, StreamParameters& stream) {
  if (const auto size = ParseH265Sps(sps)) stream.size = *size;
}

void StoreVps(ByteView unit, StreamParameters& stream) {
  ParameterSets::Store(stream.sets.vps, unit);
}

void StoreSps(ByteView unit, StreamParameters& stream) {
  UpdateSizeFromFrame(unit.subspan(kNalHeaderSize), stream);
  ParameterSets::Store(stream.sets.sps, unit);
}

void StorePps(ByteView unit, StreamParameters& stream) {
  ParameterSets::Store(stream.sets.pps, unit);
}

// Stores a parameter set by its type; false for any other unit.
bool StoreParameterSet(ByteView unit, StreamParameters& stream) {
  switch (TypeOf(unit[0])) {
    case kVps: StoreVps(unit, stream); return true;
    case kSps: StoreSps(unit, stream); return true;
    case kPps: StorePps(unit, stream); return true;
    default: return false;
  }
}

// One NAL unit, alone in its packet or out of an aggregation packet.
PayloadResult HandleUnit(ByteView unit, FrameBuffer& frame, StreamParameters& stream) {
  if (unit.size() < kNalHeaderSize) return PayloadResult::Media;
  if (StoreParameterSet(unit, stream)) return PayloadResult::ParameterSet;
  const uint8_t type = TypeOf(unit[0]);
  if (type == kAccessUnitDelimiter || type == kPrefixSei || type == kSuffixSei) {
    return PayloadResult::Media;  // the decoder needs none of them
  }
  if (type > kLastSingle) return PayloadResult::Media;
  if (!frame.AppendUnit(unit)) return PayloadResult::PastFrameRoom;
  if (IsIrap(type)) frame.key = true;
  return PayloadResult::Media;
}

}  // namespace

void CCodecH265::Init(const SessionParameterSets& session, StreamParameters& stream) {
  donl_ = session.maxDonDiff > 0;
  // Each set is taken by its own type; anything else in the description is of no use here.
  for (const ByteVector* set : {&session.vps, &session.sps, &session.pps}) {
    if (set->size() >= kNalHeaderSize) StoreParameterSet(*set, stream);
  }
}

PayloadResult CCodecH265::Depacketize(ByteView payload, FrameBuffer& frame,
                                      StreamParameters& stream) {
  if (payload.empty()) return PayloadResult::Media;
  return ForEachPayloadUnit(payload, [&](ByteView unit) { return WriteNal(unit, frame, stream); });
}

PayloadResult CCodecH265::WriteNal(ByteView payload, FrameBuffer& frame, StreamParameters& stream) {
  switch (TypeOf(payload[0])) {
    case kAggregation: return HandleAggregation(payload, frame, stream);
    case kFragmentation: return HandleFragment(payload, frame, stream);
    default: return HandleUnit(payload, frame, stream);
  }
}

PayloadResult CCodecH265::HandleAggregation(ByteView payload, FrameBuffer& frame,
                                            StreamParameters& stream) {
  ByteReader reader(payload);
  reader.Skip(kNalHeaderSize + (donl_ ? kDonlSize : 0));
  return ForEachAggregatedUnit(reader, donl_ ? kDondSize : 0,
                               [&](ByteView unit) { return HandleUnit(unit, frame, stream); });
}

PayloadResult CCodecH265::HandleFragment(ByteView payload, FrameBuffer& frame,
                                         StreamParameters& stream) {
  const size_t headers = kNalHeaderSize + 1 + (donl_ ? kDonlSize : 0);
  if (payload.size() < headers) return PayloadResult::CutShort;
  const uint8_t fuHeader = payload[kNalHeaderSize];
  const uint8_t type = fuHeader & kFuTypeMask;
  const ByteView fragment = payload.subspan(headers);
  bool written = false;
  if (fuHeader & kFuStart) {
    // The unit's own header: its type from the FU header, the rest from the payload header.
    const uint8_t unitHeader[] = {static_cast<uint8_t>(type << 1 | (payload[0] & kHeaderKeptBits)),
                                  payload[1]};
    written = frame.Append({kStartCode, unitHeader, fragment});
    if (type == kSps) UpdateSizeFromFrame(fragment, stream);
  } else {
    written = frame.Append({fragment});
  }
  if (!written) return PayloadResult::PastFrameRoom;
  if (IsIrap(type)) frame.key = true;
  return PayloadResult::Media;
}

void SkipProfileTierLevel(BitReader& reader, uint32_t maxSubLayersMinus1) {
  constexpr size_t kGeneralBits = 96;
  constexpr size_t kSubLayerProfileBits = 88;
  constexpr size_t kSubLayerLevelBits = 8;
  constexpr uint32_t kMaxSubLayers = 8;
  reader.Skip(kGeneralBits);
  std::array<bool, kMaxSubLayers> profilePresent{};
  std::array<bool, kMaxSubLayers> levelPresent{};
  const uint32_t subLayers = std::min(maxSubLayersMinus1, kMaxSubLayers - 1);
  for (uint32_t i = 0; i < subLayers; ++i) {
    profilePresent[i] = reader.ReadFlag();
    levelPresent[i] = reader.ReadFlag();
  }
  if (subLayers > 0) reader.Skip(size_t{2} * (kMaxSubLayers - subLayers));  // reserved_zero_2bits
  for (uint32_t i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) reader.Skip(kSubLayerProfileBits);
    if (levelPresent[i]) reader.Skip(kSubLayerLevelBits);
  }
}

std::optional<PictureSize> ParseH265Sps(ByteView sps) {
  const ByteVector rbsp = RemoveEmulationPrevention(sps, kSpsBytesRead);
  BitReader reader(rbsp);
  reader.Skip(4);  // sps_video_parameter_set_id
  const uint32_t maxSubLayersMinus1 = reader.ReadBits(3);
  reader.Skip(1);  // sps_temporal_id_nesting_flag
  SkipProfileTierLevel(reader, maxSubLayersMinus1);
  reader.ReadUe();  // sps_seq_parameter_set_id
  const uint32_t chromaFormat = reader.ReadUe();
  if (chromaFormat > 3) return std::nullopt;
  if (chromaFormat == 3) reader.Skip(1);  // separate_colour_plane_flag
  const uint64_t width = reader.ReadUe();
  const uint64_t height = reader.ReadUe();
  uint64_t cropX = 0;
  uint64_t cropY = 0;
  if (reader.ReadFlag()) {
    // The window counts in chroma samples: SubWidthC and SubHeightC of the chroma format.
    const uint64_t unitX = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const uint64_t unitY = chromaFormat == 1 ? 2 : 1;
    cropX = ReadCrop(reader) * unitX;
    cropY = ReadCrop(reader) * unitY;
  }
  // An SPS cut short would give the size that the zero bits past its end make.
  if (!reader.Ok()) return std::nullopt;
  return CroppedPictureSize(width, height, cropX, cropY);
}

}  // namespace corvana
