#include "render/d3d9/monitors.h"

#include <algorithm>

namespace corvana {

CMonitors CMonitors::Enumerate() {
  CMonitors monitors;
  monitors.monitors_.assign(static_cast<size_t>(std::max(GetSystemMetrics(SM_CMONITORS), 0)),
                            CMonitor{});
  EnumDisplayMonitors(nullptr, nullptr, &CMonitors::Add, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

BOOL CALLBACK CMonitors::Add(HMONITOR monitor, HDC /*context*/, LPRECT /*area*/, LPARAM self) {
  auto& monitors = *reinterpret_cast<CMonitors*>(self);
  // Monitors beyond the count that the system gave before are not kept.
  if (monitors.filled_ < monitors.monitors_.size())
    monitors.monitors_[monitors.filled_++] = CMonitor{monitor};
  return TRUE;
}

std::vector<RECT> CMonitors::Areas() const {
  std::vector<RECT> areas;
  for (const CMonitor& monitor : monitors_) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor.handle && GetMonitorInfoA(monitor.handle, &info)) areas.push_back(info.rcMonitor);
  }
  return areas;
}

RECT LargestMonitorArea(std::span<const RECT> areas) {
  RECT largest{};
  for (const RECT& area : areas) {
    largest.right = std::max(largest.right, area.right - area.left);
    largest.bottom = std::max(largest.bottom, area.bottom - area.top);
  }
  return largest;
}

}  // namespace corvana
