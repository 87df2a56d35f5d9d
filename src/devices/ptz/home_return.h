#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/records/command_record.h"

namespace corvana {

// Brings a PTZ camera back to its home preset once it has rested for the dwell: a stop or a preset
// move starts the rest, any other movement cancels it, and the return itself ends it until the
// next stop. Times are seconds since 1970, given by the caller. The owner guards it with its PTZ
// lock.
class CHomeReturn {
 public:
  // Fewer seconds than this between a rest and the return are not kept.
  static constexpr int32_t kShortestDwell = 3;

  // Whether the replayed command names the serial line of the query, as a native server needs.
  enum class Port : uint8_t { Omitted, Kept };

  // The host's home preset: on arms the return to the preset that the query names, with its
  // dwell, resting from now; off forgets it. Failed when it is switched on without a query.
  DeviceResult Configure(bool on, const char* query, Port port, std::time_t now);
  // The host's dwell switch: off disarms the return and keeps the command; on arms it again with
  // the dwell that the command holds, due at once.
  void Switch(bool off, std::time_t now);

  // Arms the return to the command, resting from now.
  void Set(std::string command, int32_t dwell, std::time_t now);
  // No home command and no return.
  void Forget();
  // Arms the return again with the dwell that the home command holds, due at once.
  void Resume(std::time_t now);
  // Disarms the return; the home command stays.
  void Suspend() { armed_ = false; }

  void OnRest(std::time_t now) { restSince_ = now; }
  void OnMove() { restSince_ = 0; }

  // Whether the home command is due at the time.
  bool IsDue(std::time_t now) const;
  // The command was replayed: no return until the next rest.
  void Returned() { restSince_ = 0; }

  const std::string& Command() const { return command_; }

 private:
  bool armed_ = false;
  int32_t dwell_ = 0;
  std::time_t restSince_ = 0;  // 0: no return pending
  std::string command_;
};

}  // namespace corvana
