#pragma once

#include "foundation/threads/base_dev.h"

namespace corvana {

// What the device manager asks of a group audio server, which sends one sound to several devices
// of the same manager. Each call gives whether it changed the group. The manager's threads.
class IGroupAudio {
 public:
  virtual bool AddMember(CBaseDev& member) = 0;
  // The member whose sound the group passes on to the others.
  virtual bool SetRelaySource(CBaseDev& member) = 0;
  virtual bool RemoveMember(CBaseDev& member) = 0;
  // Keeps the relay source.
  virtual bool RemoveAllMembers() = 0;

 protected:
  ~IGroupAudio() = default;
};

}  // namespace corvana
