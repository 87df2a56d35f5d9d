#include "devices/ptz/home_return.h"

#include <utility>

#include "foundation/text/tokens.h"

namespace corvana {

void CHomeReturn::Set(std::string command, int32_t dwell, std::time_t now) {
  command_ = std::move(command);
  dwell_ = dwell;
  restSince_ = now;
  armed_ = true;
}

void CHomeReturn::Forget() {
  command_.clear();
  armed_ = false;
}

void CHomeReturn::Resume(std::time_t now) {
  if (command_.empty()) return;
  dwell_ = CTokenList::FromOptions(command_).Number("HomeDwell");
  if (dwell_ < 1) return;
  restSince_ = now - dwell_ - 1;
  armed_ = true;
}

bool CHomeReturn::IsDue(std::time_t now) const {
  if (!armed_ || restSince_ == 0) return false;
  // A clock that went back makes the return due as well.
  return now < restSince_ || now - restSince_ > dwell_ + 1;
}

}  // namespace corvana
