#include "devices/ptz/preset_tour.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "foundation/text/date_time.h"
#include "foundation/text/strings.h"

namespace corvana {
namespace {

// How often a tour tries again for the PTZ lock, and looks at its stop flag in between.
constexpr Milliseconds kLockRetry = 10ms;

// The field of a tour item, empty when the item has fewer.
std::string_view Field(const CStrList& fields, size_t index) {
  if (index >= fields.size()) return {};
  return fields[index];
}

}  // namespace

bool LockForTour(CLock& ptzLock, const CThread& tour) {
  while (!ptzLock.TryLock()) {
    if (tour.IsStopRequested()) return false;
    std::this_thread::sleep_for(kLockRetry);
  }
  if (!tour.IsStopRequested()) return true;
  // Stopped while it waited: the command that got the lock first may have been the stop.
  const Guard release(ptzLock, std::adopt_lock);
  return false;
}

std::string TourTimeOfDay(const SYSTEMTIME& localTime) {
  return FormatString("%s%02d:%02d:%02d", "", localTime.wHour, localTime.wMinute,
                      localTime.wSecond);
}

bool TourScheduleAllows(const CStrList& schedule, std::string_view timeOfDay) {
  if (schedule.empty()) return true;
  return std::ranges::any_of(schedule, [&](std::string_view range) {
    const size_t dash = range.find('-');
    const std::string_view start = range.substr(0, dash);
    std::string_view end;
    if (dash != std::string_view::npos) {
      end = range.substr(dash + 1);
      end = end.substr(0, end.find('-'));
    }
    return start <= timeOfDay && timeOfDay <= end;
  });
}

CPresetTour::~CPresetTour() { StopAndJoin(); }

bool CPresetTour::Start(int32_t channel, const PtzQuery& query, IPresetTourOwner& owner) {
  if (IsRunning()) return false;
  items_.Split(query.Value("TourList"), "|");
  if (items_.empty()) return false;
  owner_ = &owner;
  channel_ = channel;
  query_ = query;
  const int32_t softwarePreset = query.Number("UseSoftwarePreset");
  softwarePreset_ = softwarePreset != 0;
  // Protocol and port are copied as they came; only the preset comes from the items.
  commandHead_ = FormatString(
      "Protocol=%s&Command=PresetMove&UseSoftwarePreset=%d&Stop=0&Speed=5&Port=%s&PresetNo=",
      std::string(query.Value("Protocol")).c_str(), softwarePreset,
      std::string(query.Value("Port")).c_str());
  schedule_.Split(query.Value("TourSchedule"), "|");
  index_ = 0;
  return CThread::Start(threadName_);
}

CPresetTour::Step CPresetTour::StepAt(size_t index) const {
  const CStrList fields(items_[index], ",");
  std::string command = commandHead_;
  Step step;
  if (softwarePreset_) {
    command.append(Field(fields, 0))
        .append(",")
        .append(Field(fields, 1))
        .append(",")
        .append(Field(fields, 2));
    step.dwell = ParseInt(Field(fields, 3));
  } else {
    command.append(Field(fields, 0));
    step.dwell = ParseInt(Field(fields, 1));
  }
  // The device tells the tour's own moves from those that end it.
  step.command = command.append("&FromTourThread=1");
  return step;
}

bool CPresetTour::OnThreadRun() {
  if (!TourScheduleAllows(schedule_, TourTimeOfDay(ToLocalTime(Clock::WallNow())))) {
    Pause(kScheduleCheck);
    return true;
  }
  const Step step = StepAt(index_);
  owner_->RunTourCommand(*this, channel_, step.command);
  Pause(Seconds(std::max(step.dwell, kShortestDwell)));
  index_ = (index_ + 1) % items_.size();
  return true;
}

bool CTourKeeper::Start(std::unique_ptr<CPresetTour> tour, int32_t channel, const PtzQuery& query,
                        IPresetTourOwner& owner) {
  Stop();
  if (!tour->Start(channel, query, owner)) return false;
  const PlainGuard guard(mutex_);
  tour_ = std::move(tour);
  return true;
}

CTourKeeper::Stopped CTourKeeper::Stop() {
  std::unique_ptr<CPresetTour> tour;
  {
    const PlainGuard guard(mutex_);
    tour = std::move(tour_);
  }
  ReapEnded();
  if (!tour) return Stopped::NoTour;
  tour->RequestStop();
  if (tour->WaitForStop(kStopLimit)) return Stopped::Ended;
  // Still inside a long command: it ends by itself once that is done.
  const PlainGuard guard(mutex_);
  ending_.push_back(std::move(tour));
  return Stopped::StillEnding;
}

void CTourKeeper::RequestStop() {
  const PlainGuard guard(mutex_);
  if (tour_) tour_->RequestStop();
}

bool CTourKeeper::HasTour() const {
  const PlainGuard guard(mutex_);
  return tour_ != nullptr;
}

void CTourKeeper::JoinAll() {
  std::vector<std::unique_ptr<CPresetTour>> tours;
  {
    const PlainGuard guard(mutex_);
    tours = std::move(ending_);
    if (tour_) tours.push_back(std::move(tour_));
  }
  for (const auto& tour : tours) tour->RequestStop();
  // Each destructor waits for its thread.
  tours.clear();
}

void CTourKeeper::ReapEnded() {
  std::vector<std::unique_ptr<CPresetTour>> ended;
  {
    const PlainGuard guard(mutex_);
    const auto first = std::partition(ending_.begin(), ending_.end(),
                                      [](const auto& tour) { return tour->IsRunning(); });
    ended.assign(std::make_move_iterator(first), std::make_move_iterator(ending_.end()));
    ending_.erase(first, ending_.end());
  }
  // Their threads have ended, so deleting them waits for nothing.
}

}  // namespace corvana
