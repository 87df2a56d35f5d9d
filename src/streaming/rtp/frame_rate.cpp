#include "streaming/rtp/frame_rate.h"

#include <algorithm>
#include <numeric>

namespace corvana {

void CFps::Reset(bool enabled) {
  enabled_ = enabled;
  lastSecondCount_ = kDefaultFps;
  framesThisSecond_ = kDefaultFps;
  keyGap_ = kDefaultKeyGap;
  currentSecond_.reset();
  firstSecond_.reset();
  lastFrameTime_.reset();
  largestGapSinceKey_ = {};
  format_.reset();
  width_ = height_ = 0;
  sps_ = {};
  spsLength_ = 0;
  ResetRings();
}

void CBaseFps::ResetRings() {
  ClearRings();
  lowerReadingMax_ = {};
  lowerReadingCount_ = 0;
}

void CBaseFps::ClearRings() {
  counts_ = {};
  gaps_ = {};
  position_ = fill_ = 0;
  averageFps_ = maxFps_ = 0;
  reportedInterval_ = {};
}

bool CFps::SameStream(MediaFormatCode format, uint16_t width, uint16_t height, ByteView sps) const {
  if (format_ != format || width != width_ || height != height_) return false;
  if (sps.empty()) return true;
  // Beyond the bytes kept, an SPS of the same length counts as the same.
  const size_t compared = std::min(sps.size(), kSpsCompared);
  return sps.size() == spsLength_ &&
         std::ranges::equal(sps.first(compared), std::span(sps_).first(compared));
}

void CFps::OnFrame(bool key, Clock::WallTime moment, MediaFormatCode format, uint16_t width,
                   uint16_t height, ByteView sps) {
  if (!SameStream(format, width, height, sps)) {
    if (width_ != 0 && height_ != 0) Reset(enabled_);
    format_ = format;
    width_ = width;
    height_ = height;
    if (!sps.empty()) {
      const size_t kept = std::min(sps.size(), kSpsCompared);
      std::ranges::copy(sps.first(kept), sps_.begin());
      spsLength_ = sps.size();
    }
  }
  CountFrame(key, moment);
}

void CFps::CountFrame(bool key, Clock::WallTime moment) {
  if (!enabled_) {
    lastSecondCount_ = kDefaultFps;
    return;
  }
  const auto sinceEpoch = std::chrono::duration_cast<Milliseconds>(moment.time_since_epoch());
  const int64_t second = std::chrono::floor<Seconds>(sinceEpoch).count();
  // The frames of the first, partial second are neither counted nor measured.
  if (!currentSecond_) {
    if (!firstSecond_) {
      firstSecond_ = second;
      return;
    }
    if (second == *firstSecond_) return;
    currentSecond_ = firstSecond_ = second;
    framesThisSecond_ = 0;
  }

  const Gap now(static_cast<uint32_t>(sinceEpoch.count()));
  if (lastFrameTime_) {
    const Gap gap = now - *lastFrameTime_;
    if (key) {
      largestGapSinceKey_ = {};
      keyGap_ = gap;
    } else {
      largestGapSinceKey_ = std::max(largestGapSinceKey_, gap);
    }
  }
  lastFrameTime_ = now;

  const Gap gap = std::max(keyGap_, largestGapSinceKey_);
  if (gap > kLongestGap) {
    Reset(enabled_);
    return;
  }
  if (second != *currentSecond_) {
    AddSecond(framesThisSecond_, gap);
    currentSecond_ = second;
    lastSecondCount_ = framesThisSecond_;
    framesThisSecond_ = 0;
  }
  ++framesThisSecond_;
}

void CBaseFps::AddSecond(uint32_t count, Gap gap) {
  if (count == 0) return ClearRings();
  counts_[position_] = count;
  gaps_[position_] = gap <= kLongestRingGap ? gap : Gap{};
  position_ = (position_ + 1) % kRingSeconds;
  fill_ = std::min(fill_ + 1, kRingSeconds);
  Update();
}

bool CBaseFps::Update() {
  if (fill_ < kSecondsForStatistics) return false;
  const auto counts = std::span(counts_).first(fill_);
  const auto gaps = std::span(gaps_).first(fill_);
  maxFps_ = std::ranges::max(counts);
  const uint64_t sum = std::accumulate(counts.begin(), counts.end(), uint64_t{0});
  averageFps_ = static_cast<uint32_t>((sum + fill_ / 2) / fill_);
  const Gap ringGap = std::ranges::max(gaps);

  // The interval rises at once and falls only after a minute of lower readings.
  if (ringGap >= reportedInterval_) {
    reportedInterval_ = ringGap;
    lowerReadingMax_ = {};
    lowerReadingCount_ = 0;
  } else if (reportedInterval_ > kSteadyInterval) {
    lowerReadingMax_ = std::max(lowerReadingMax_, ringGap);
    if (++lowerReadingCount_ >= kLowerReadingsToFall) {
      reportedInterval_ = lowerReadingMax_;
      lowerReadingMax_ = {};
      lowerReadingCount_ = 0;
    }
  }
  return true;
}

std::optional<FrameStatistics> CBaseFps::GetStats() const {
  if (averageFps_ == 0) return std::nullopt;
  return FrameStatistics{reportedInterval_.count(), maxFps_, averageFps_};
}

}  // namespace corvana
