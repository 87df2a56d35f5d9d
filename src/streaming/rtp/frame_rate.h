#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "foundation/containers/bytes.h"
#include "foundation/records/frame_record.h"
#include "foundation/threads/clock.h"

namespace corvana {

// The statistics of a frame-rate measure: a ring of the last 20 calendar seconds, each with its
// frame count and largest frame gap, and what the records report of them (average and maximum
// frames per second, maximum frame interval).
class CBaseFps {
 public:
  // Wraps as the 32-bit millisecond count that it is taken from.
  using Gap = std::chrono::duration<uint32_t, std::milli>;

  static constexpr size_t kRingSeconds = 20;
  static constexpr Gap kLongestRingGap{1000};  // beyond it a second's gap is kept as 0
  static constexpr Gap kSteadyInterval{700};   // a reported interval up to it never falls
  static constexpr uint32_t kLowerReadingsToFall = 61;
  static constexpr size_t kSecondsForStatistics = 4;

  // Adds one second with its frame count and its largest gap to the rings.
  void AddSecond(uint32_t count, Gap gap);
  // Recomputes the statistics: false while fewer than four seconds are held.
  bool Update();
  // None while the average is not known.
  std::optional<FrameStatistics> GetStats() const;

  uint32_t AverageFps() const { return averageFps_; }
  uint32_t MaxFps() const { return maxFps_; }
  Gap ReportedInterval() const { return reportedInterval_; }

 protected:
  // Forgets every second and the statistics drawn from them.
  void ResetRings();

 private:
  void ClearRings();

  uint32_t averageFps_ = 0;
  uint32_t maxFps_ = 0;
  Gap reportedInterval_{};
  std::array<uint32_t, kRingSeconds> counts_{};
  std::array<Gap, kRingSeconds> gaps_{};
  size_t position_ = 0;
  size_t fill_ = 0;
  Gap lowerReadingMax_{};
  uint32_t lowerReadingCount_ = 0;
};

// Measures the rate at which whole video frames arrive by the wall clock: frames per calendar
// second over the last 20 seconds and the largest gap between frames since the last key frame. A
// long gap or a change of stream starts it afresh. The receiver's thread.
class CFps final : public CBaseFps {
 public:
  static constexpr uint32_t kDefaultFps = 30;  // what the last second counts before any is measured
  static constexpr Gap kDefaultKeyGap{300};
  static constexpr Gap kLongestGap{2000};  // beyond it the measure starts afresh
  static constexpr size_t kSpsCompared = 1024;

  CFps() { Reset(false); }

  void Reset(bool enabled);
  // Counts one video frame of the stream that the format, size and SPS (empty when none) describe.
  void OnFrame(bool key, Clock::WallTime moment, MediaFormatCode format, uint16_t width,
               uint16_t height, ByteView sps);
  void CountFrame(bool key, Clock::WallTime moment);

  uint32_t LastSecondCount() const { return lastSecondCount_; }

 private:
  bool SameStream(MediaFormatCode format, uint16_t width, uint16_t height, ByteView sps) const;

  uint32_t lastSecondCount_ = kDefaultFps;
  std::optional<int64_t> currentSecond_;  // none while warming up
  std::optional<int64_t> firstSecond_;
  std::optional<Gap> lastFrameTime_;  // seconds x 1,000 + milliseconds, wrapping
  uint32_t framesThisSecond_ = 0;
  bool enabled_ = false;
  Gap keyGap_ = kDefaultKeyGap;
  Gap largestGapSinceKey_{};

  std::optional<MediaFormatCode> format_;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  std::array<uint8_t, kSpsCompared> sps_{};
  size_t spsLength_ = 0;
};

}  // namespace corvana
