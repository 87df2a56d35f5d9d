/*
 * Holds one current tour and a list of stopped tours whose threads may still run. A tour moves to
 * the list when another replaces it or when it outlasts its stop, and Put and Stop both sweep the
 * list first.
 */
#include "devices/native/tour_slot.h"

#include <utility>

namespace corvana {

void CTourSlot::Put(std::unique_ptr<CThread> tour) {
  DropEnded();
  if (tour_) {
    tour_->RequestStop();
    stopping_.push_back(std::move(tour_));
  }
  tour_ = std::move(tour);
}

int CTourSlot::Stop(Seconds limit) {
  DropEnded();
  if (!tour_) return 1;
  // The slot is free from here on, even if the tour outlasts the limit.
  std::unique_ptr<CThread> tour = std::move(tour_);
  tour->RequestStop();
  const bool ended = tour->WaitForStop(limit);
  if (!ended) stopping_.push_back(std::move(tour));
  return ended ? 1 : 0;
}

void CTourSlot::DropEnded() {
  std::erase_if(stopping_, [](const std::unique_ptr<CThread>& tour) { return !tour->IsRunning(); });
}

std::vector<std::unique_ptr<CThread>> CTourSlot::TakeAll() {
  std::vector<std::unique_ptr<CThread>> tours = std::move(stopping_);
  stopping_.clear();
  if (tour_) tours.push_back(std::move(tour_));
  return tours;
}

}  // namespace corvana
