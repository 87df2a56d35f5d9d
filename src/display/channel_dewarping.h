#pragma once

// A channel's fisheye dewarping worker, the thread "ChannelDewarping-<channel>". It takes the
// pictures queued to it, always only the newest, unwraps each as the channel's dewarp mode says and
// hands the result to the job's callback. A slow worker drops pictures instead of falling behind.
//
// The host's command thread starts and stops it (one caller at a time); the display thread queues
// pictures; the worker alone builds and uses the maps. The channel's mode, angle and parameter are
// read once per picture. Whoever stops the worker must hold none of the locks that a job's callback
// takes, or the wait runs out while the worker waits for them.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "display/channel.h"
#include "foundation/containers/queue.h"
#include "foundation/records/colour_space.h"
#include "foundation/threads/thread.h"
#include "platform/types.h"
#include "video/dewarp_map.h"

namespace corvana {

struct DewarpJob;

// Gets the unwrapped picture (packed 4:2:0 of width x height) on the worker's thread; the output
// is the worker's again after the call, so the callback copies what it keeps.
using DewarpResultCallback = void (*)(const DewarpJob& job, std::span<const uint8_t> output,
                                      uint32_t width, uint32_t height);

// One picture to unwrap, made by whoever feeds the worker and owned by the queue until the worker
// takes it.
struct DewarpJob {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string sourceName;
  std::string caption;
  std::string secondLine;
  // The high stream's pictures and the low stream's keep a map each.
  bool highStream = false;
  // Planar 4:2:0 of Yv12Layout's size, and how its samples become RGB, which the unwrapped
  // picture keeps.
  std::vector<uint8_t> picture;
  ColourSpace colour;
  DewarpResultCallback callback = nullptr;
  void* context = nullptr;
  // What the callback shows the result with.
  int channel = 0;
  uint32_t generation = 0;
  int rotation = 0;
  SYSTEMTIME time{};
};

class CChannel::ChannelDewarping final : public CThread {
 public:
  static constexpr uint32_t kQueueCapacity = 100;
  static constexpr Seconds kStopBudget = 2s;
  static constexpr Milliseconds kJobWait = 1000ms;

  explicit ChannelDewarping(const CChannel& channel);
  ~ChannelDewarping() override;

  // True when started already; otherwise starts the thread named for the channel's number.
  bool Start(int number);
  // True when not started; otherwise asks the thread to end and waits up to 2 seconds for it.
  bool Stop();
  // The two halves of Stop, for an owner that asks under its locks and waits after them. Ending
  // is asked again and again harmlessly; FinishStop empties the queue once the thread has ended.
  void BeginStop();
  bool FinishStop();
  bool IsStarted() const { return started_; }

  // Takes the job unless the worker is stopped or its queue is full.
  bool Push(std::unique_ptr<DewarpJob>& job);
  size_t Queued() const { return queue_.Count(); }

  // Wakes the step that waits for a job.
  void RequestStop() override;

  // The panorama's turn in degrees and the inner-radius setting, from the host's store.
  std::atomic<int32_t> angle{0};
  std::atomic<uint32_t> parameter{kDefaultDewarpParameter};

 protected:
  bool OnThreadRun() override;

 private:
  void Dewarp(const DewarpJob& job);

  const CChannel& channel_;
  std::atomic<bool> started_{false};
  CQueue<DewarpJob> queue_{kQueueCapacity};
  // The worker's: the first map for the high stream, the second for the low one, and the output.
  std::array<DewarpMap, 2> maps_;
  std::vector<uint8_t> output_;
};

}  // namespace corvana
