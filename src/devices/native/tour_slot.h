#pragma once

#include <memory>
#include <vector>

#include "foundation/threads/thread.h"

namespace corvana {

// The one preset tour that a device runs. The owner guards it with its PTZ lock, which the tour's
// own commands take as well: so a stop never waits for a tour without limit, and a tour that
// did not end in time is kept, not deleted under its running thread, until it has ended.
class CTourSlot {
 public:
  // Takes the started tour's place; one still there is asked to stop and kept until it has.
  void Put(std::unique_ptr<CThread> tour);
  bool IsOccupied() const { return tour_ != nullptr; }

  // 1 when no tour ran, else whether the tour ended within the limit (1) or was kept (0).
  int Stop(Seconds limit);
  // Deletes the kept tours that have ended.
  void DropEnded();
  // Hands over every tour, so that the owner can wait for them without its PTZ lock.
  std::vector<std::unique_ptr<CThread>> TakeAll();

 private:
  std::unique_ptr<CThread> tour_;
  std::vector<std::unique_ptr<CThread>> stopping_;
};

}  // namespace corvana
