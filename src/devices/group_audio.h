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
  // Lets go of the device altogether, as member and as relay source, before it is deleted.
  virtual bool Forget(CBaseDev& device) = 0;
  // Ends the source and lets go of every device, before the group itself leaves the table.
  virtual void Detach() = 0;

 protected:
  ~IGroupAudio() = default;
};

}  // namespace corvana
