#include "streaming/codecs/h264.h"

#include <algorithm>

namespace corvana {
namespace {

enum NalType : uint8_t {
  kIdrSlice = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
  kAccessUnitDelimiter = 9,
  kLastSingle = 23,
  kStapA = 24,
  kFuA = 28,
};

constexpr uint8_t kTypeMask = 0x1f;
constexpr uint8_t kFuStart = 0x80;
constexpr size_t kFuHeaderSize = 2;  // FU indicator and FU header
constexpr size_t kStapHeaderSize = 1;

uint8_t TypeOf(uint8_t header) { return header & kTypeMask; }

// Profiles whose SPS carries chroma format, bit depths and scaling matrices.
bool HasChromaInfo(uint32_t profile) {
  constexpr uint32_t kProfiles[] = {100, 110, 122, 244, 44};
  return std::ranges::find(kProfiles, profile) != std::end(kProfiles);
}

constexpr uint32_t kMaxPocCycle = 255;
constexpr uint32_t kMaxChromaFormat = 3;
constexpr uint32_t kMaxPocType = 2;
constexpr uint32_t kMacroblock = 16;

// An SPS gives the picture size as it is stored.
void StoreSps(ByteView unit, StreamParameters& stream) {
  if (const auto size = ParseH264Sps(unit.subspan(1))) stream.size = *size;
  ParameterSets::Store(stream.sets.sps, unit);
}

void StorePps(ByteView unit, StreamParameters& stream) {
  ParameterSets::Store(stream.sets.pps, unit);
}

// One NAL unit, alone in its packet or out of an aggregation packet.
PayloadResult HandleUnit(ByteView unit, FrameBuffer& frame, StreamParameters& stream) {
  if (unit.empty()) return PayloadResult::Media;
  switch (const uint8_t type = TypeOf(unit[0])) {
    case kSps: StoreSps(unit, stream); return PayloadResult::ParameterSet;
    case kPps: StorePps(unit, stream); return PayloadResult::ParameterSet;
    case kSei:
    case kAccessUnitDelimiter: return PayloadResult::Media;  // the decoder needs neither
    default:
      if (type == 0 || type > kLastSingle) return PayloadResult::Media;
      if (!frame.AppendUnit(unit)) return PayloadResult::PastFrameRoom;
      if (type == kIdrSlice) frame.key = true;
      return PayloadResult::Media;
  }
}

PayloadResult HandleStapA(ByteView payload, FrameBuffer& frame, StreamParameters& stream) {
  return ForEachAggregatedUnit(ByteReader(payload.subspan(kStapHeaderSize)), 0,
                               [&](ByteView unit) { return HandleUnit(unit, frame, stream); });
}

PayloadResult HandleFuA(ByteView payload, FrameBuffer& frame) {
  if (payload.size() < kFuHeaderSize) return PayloadResult::CutShort;
  const uint8_t indicator = payload[0];
  const uint8_t header = payload[1];
  const ByteView fragment = payload.subspan(kFuHeaderSize);
  // The first fragment brings back the unit's own header, from the indicator's top bits and the
  // FU header's type.
  const uint8_t unitHeader[] = {static_cast<uint8_t>((indicator & ~kTypeMask) | TypeOf(header))};
  const bool written = header & kFuStart ? frame.Append({kStartCode, unitHeader, fragment})
                                         : frame.Append({fragment});
  if (!written) return PayloadResult::PastFrameRoom;
  if (TypeOf(header) == kIdrSlice) frame.key = true;
  return PayloadResult::Media;
}

// One payload, or one unit behind a start code in it, in Annex B form.
PayloadResult WriteNal(ByteView payload, FrameBuffer& frame, StreamParameters& stream) {
  switch (TypeOf(payload[0])) {
    case kStapA: return HandleStapA(payload, frame, stream);
    case kFuA: return HandleFuA(payload, frame);
    default: return HandleUnit(payload, frame, stream);
  }
}

}  // namespace

void CCodecH264::Init(const SessionParameterSets& session, StreamParameters& stream) {
  // Each set is taken by its own type; anything else in the description is of no use here.
  for (const ByteVector* set : {&session.sps, &session.pps}) {
    if (set->empty()) continue;
    const uint8_t type = TypeOf((*set)[0]);
    if (type == kSps) StoreSps(*set, stream);
    if (type == kPps) StorePps(*set, stream);
  }
}

PayloadResult CCodecH264::Depacketize(ByteView payload, FrameBuffer& frame,
                                      StreamParameters& stream) {
  if (payload.empty()) return PayloadResult::Media;
  return ForEachPayloadUnit(payload, [&](ByteView unit) { return WriteNal(unit, frame, stream); });
}

bool SkipScalingList(std::span<uint8_t> list, BitReader& reader) {
  int last = 8;
  int next = 8;
  bool useDefault = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (next != 0) {
      const int32_t delta = reader.ReadSe();
      next = static_cast<int>((last + int64_t{delta} % 256 + 512) % 256);
      useDefault = i == 0 && next == 0;
    }
    list[i] = static_cast<uint8_t>(next == 0 ? last : next);
    last = list[i];
  }
  return useDefault;
}

std::optional<PictureSize> ParseH264Sps(ByteView sps) {
  const ByteVector rbsp = RemoveEmulationPrevention(sps);
  BitReader reader(rbsp);
  const uint32_t profile = reader.ReadBits(8);
  reader.Skip(16);  // constraint flags, level_idc
  reader.ReadUe();  // seq_parameter_set_id

  uint32_t chromaFormat = 1;
  bool separateColourPlanes = false;
  if (HasChromaInfo(profile)) {
    chromaFormat = reader.ReadUe();
    if (chromaFormat > kMaxChromaFormat) return std::nullopt;
    if (chromaFormat == 3) separateColourPlanes = reader.ReadFlag();
    reader.ReadUe();  // bit_depth_luma_minus8
    reader.ReadUe();  // bit_depth_chroma_minus8
    reader.Skip(1);   // qpprime_y_zero_transform_bypass_flag
    if (reader.ReadFlag()) {
      const int lists = chromaFormat == 3 ? 12 : 8;
      std::array<uint8_t, 64> scratch{};
      for (int i = 0; i < lists; ++i) {
        if (reader.ReadFlag()) SkipScalingList(std::span(scratch).first(i < 6 ? 16 : 64), reader);
      }
    }
  }

  reader.ReadUe();  // log2_max_frame_num_minus4
  const uint32_t pocType = reader.ReadUe();
  if (pocType > kMaxPocType) return std::nullopt;
  if (pocType == 0) {
    reader.ReadUe();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    reader.Skip(1);   // delta_pic_order_always_zero_flag
    reader.ReadSe();  // offset_for_non_ref_pic
    reader.ReadSe();  // offset_for_top_to_bottom_field
    const uint32_t cycle = reader.ReadUe();
    if (cycle > kMaxPocCycle) return std::nullopt;
    for (uint32_t i = 0; i < cycle; ++i) reader.ReadSe();
  }
  reader.ReadUe();  // max_num_ref_frames
  reader.Skip(1);   // gaps_in_frame_num_value_allowed_flag

  const uint64_t widthInMbs = uint64_t{reader.ReadUe()} + 1;
  const uint64_t heightInMapUnits = uint64_t{reader.ReadUe()} + 1;
  const bool frameMbsOnly = reader.ReadFlag();
  if (!frameMbsOnly) reader.Skip(1);  // mb_adaptive_frame_field_flag
  reader.Skip(1);                     // direct_8x8_inference_flag
  const uint64_t width = widthInMbs * kMacroblock;
  const uint64_t height = heightInMapUnits * kMacroblock * (frameMbsOnly ? 1 : 2);

  uint64_t cropX = 0;
  uint64_t cropY = 0;
  if (reader.ReadFlag()) {
    // Crop offsets count in chroma samples, and in field rows when the frame is coded as fields.
    const bool monochrome = chromaFormat == 0 || separateColourPlanes;
    const uint64_t unitX = monochrome || chromaFormat == 3 ? 1 : 2;
    const uint64_t unitY =
        uint64_t{monochrome || chromaFormat != 1 ? 1U : 2U} * (frameMbsOnly ? 1 : 2);
    cropX = ReadCrop(reader) * unitX;
    cropY = ReadCrop(reader) * unitY;
  }
  // An SPS cut short would give the size that the zero bits past its end make.
  if (!reader.Ok()) return std::nullopt;
  return CroppedPictureSize(width, height, cropX, cropY);
}

}  // namespace corvana
