#include "streaming/codecs/mpeg4.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "streaming/codecs/bit_reader.h"

namespace corvana {
namespace {

constexpr uint8_t kSequenceStart[] = {0, 0, 1, 0xb0};
constexpr uint8_t kVopStart[] = {0, 0, 1, 0xb6};
constexpr uint8_t kGroupStart[] = {0, 0, 1, 0xb3};
constexpr uint8_t kFirstLayerCode = 0x20;
constexpr uint8_t kLastLayerCode = 0x2f;
constexpr uint8_t kIntraVop = 0;
constexpr uint32_t kExtendedAspectRatio = 15;
constexpr uint32_t kRectangular = 0;
constexpr uint32_t kGrayscale = 3;
constexpr size_t kVbvParameterBits = 79;

}  // namespace

void CCodecMpeg4::Init(const SessionParameterSets& session, StreamParameters& stream) {
  // Many encoders send the layer header only in the session description.
  const ByteView config = session.config;
  if (!StartsWith(config, kShortStartCode) || config.size() > ParameterSets::kMaxUnitSize) return;
  stream.sets.config.assign(config.begin(), config.end());
  if (const auto size = ParseMpeg4Vol(config)) stream.size = *size;
}

PayloadResult CCodecMpeg4::Depacketize(ByteView payload, FrameBuffer& frame, StreamParameters&) {
  return frame.Append({payload}) ? PayloadResult::Media : PayloadResult::PastFrameRoom;
}

void CCodecMpeg4::FinishFrame(FrameBuffer& frame, StreamParameters& stream) {
  const ByteView data = frame.Data();
  if (StartsWith(data, kSequenceStart)) {
    if (const auto size = ParseMpeg4Vol(data)) stream.size = *size;
  }
  // The byte after the VOP start code holds vop_coding_type in its top two bits.
  const auto vop =
      std::search(data.begin(), data.end(), std::begin(kVopStart), std::end(kVopStart));
  const auto type = vop == data.end() ? data.end() : vop + std::size(kVopStart);
  frame.key = type != data.end() && *type >> 6 == kIntraVop;
  // Headers in band replace the stored ones, so that later key frames without them follow.
  const std::optional<size_t> headers = LeadingHeadersEnd(data);
  if (headers && *headers <= ParameterSets::kMaxUnitSize) {
    stream.sets.config.assign(data.begin(), data.begin() + static_cast<ptrdiff_t>(*headers));
  }
}

bool CCodecMpeg4::NeedsStoredSets(const FrameBuffer& frame) const {
  return frame.key && !LeadingHeadersEnd(frame.Data());
}

std::optional<size_t> LeadingHeadersEnd(ByteView frame) {
  const auto find = [&](ByteView code, size_t from) {
    const ByteView rest = frame.subspan(from);
    const auto found = std::search(rest.begin(), rest.end(), code.begin(), code.end());
    return from + static_cast<size_t>(found - rest.begin());
  };
  const std::optional<size_t> layer = FindMpeg4Vol(frame);
  const size_t vop = find(kVopStart, 0);
  if (!layer || *layer > vop) return std::nullopt;
  return std::min(find(kGroupStart, *layer), vop);
}

std::optional<size_t> FindMpeg4Vol(ByteView frame) {
  size_t at = 0;
  for (;;) {
    const ByteView rest = frame.subspan(at);
    const auto found = std::search(rest.begin(), rest.end(), std::begin(kShortStartCode),
                                   std::end(kShortStartCode));
    const size_t codeAt =
        at + static_cast<size_t>(found - rest.begin()) + std::size(kShortStartCode);
    if (codeAt >= frame.size()) return std::nullopt;
    const uint8_t code = frame[codeAt];
    at = codeAt + 1;
    if (code >= kFirstLayerCode && code <= kLastLayerCode) return at;
  }
}

std::optional<PictureSize> ParseMpeg4Vol(ByteView frame) {
  const std::optional<size_t> layer = FindMpeg4Vol(frame);
  if (!layer) return std::nullopt;
  BitReader reader(frame.subspan(*layer));
  reader.Skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (reader.ReadFlag()) {  // is_object_layer_identifier
    verid = reader.ReadBits(4);
    reader.Skip(3);  // video_object_layer_priority
  }
  if (reader.ReadBits(4) == kExtendedAspectRatio) reader.Skip(8 + 8);  // par_width, par_height
  if (reader.ReadFlag()) {                                             // vol_control_parameters
    reader.Skip(2 + 1);                                                // chroma_format, low_delay
    if (reader.ReadFlag()) reader.Skip(kVbvParameterBits);
  }
  const uint32_t shape = reader.ReadBits(2);
  if (shape == kGrayscale && verid != 1) reader.Skip(4);  // video_object_layer_shape_extension
  if (!reader.ReadFlag()) return std::nullopt;            // marker_bit
  const uint32_t resolution = std::max<uint32_t>(reader.ReadBits(16), 1);
  if (!reader.ReadFlag()) return std::nullopt;                           // marker_bit
  if (reader.ReadFlag()) {                                               // fixed_vop_rate
    reader.Skip(std::max<uint32_t>(std::bit_width(resolution - 1), 1));  // fixed_vop_time_increment
  }
  if (shape != kRectangular) return std::nullopt;
  reader.Skip(1);
  const auto width = static_cast<uint16_t>(reader.ReadBits(13));
  reader.Skip(1);
  const auto height = static_cast<uint16_t>(reader.ReadBits(13));
  if (!reader.Ok() || width == 0 || height == 0) return std::nullopt;
  return PictureSize{width, height};
}

}  // namespace corvana
