#pragma once

#include <span>
#include <vector>

#include "platform/gdi.h"

namespace corvana {

// One monitor of the system, by its handle.
struct CMonitor {
  HMONITOR handle = nullptr;
};

// The system's monitors, as many as it says it has, in the order it reports them.
class CMonitors {
 public:
  static CMonitors Enumerate();

  size_t Count() const { return monitors_.size(); }
  // A monitor with a null handle for an entry that the enumeration did not fill.
  CMonitor At(size_t index) const {
    return index < monitors_.size() ? monitors_[index] : CMonitor{};
  }
  // The rectangle of each monitor that could be read.
  std::vector<RECT> Areas() const;

 private:
  static BOOL CALLBACK Add(HMONITOR monitor, HDC context, LPRECT area, LPARAM self);

  std::vector<CMonitor> monitors_;
  size_t filled_ = 0;
};

// From (0, 0) to the largest width and the largest height, each taken on its own.
RECT LargestMonitorArea(std::span<const RECT> areas);
inline RECT LargestMonitorArea(const CMonitors& monitors) {
  return LargestMonitorArea(monitors.Areas());
}

}  // namespace corvana
