#pragma once

// The host's numbered commands and the display operation each one reaches. Every command has a
// low code, 1 to 11, and a high code with kNarrowCode added; they differ only in how the three
// string commands take their text: UTF-16 under the low code, 8-bit in the system code page under
// the high one.
//
// A command runs entirely on the host's thread that sends it.

#include <array>
#include <cstdint>
#include <string_view>

#include "corvana/corvana.h"
#include "display/layout_list_ex.h"

namespace corvana {

enum class CommandCode : int32_t {
  Start = 1,
  Enable = 2,
  SetConnecting = 3,
  Connect = 4,
  Disconnect = 5,
  SetNoVideoImage = 6,
  SetCornerText = 7,
  SetFont = 8,
  Resize = 9,
  SetPtzMode = 10,
  SetOverlayCallback = 11,
};

inline constexpr int32_t kNarrowCode = 0x10000000;
inline constexpr std::string_view kPtzOptionString = "DeviceType=PTZ";
// The font's weight style that the host's fonts are made with.
inline constexpr int kHostFontWeightStyle = 1;

struct CommandArgs {
  intptr_t arg1 = 0;
  intptr_t arg2 = 0;
  uint32_t arg3 = 0;
  uint32_t arg4 = 0;
  bool narrow = false;  // the string argument is 8-bit text
};

struct CommandEntry {
  CommandCode code;
  int32_t (*run)(CLayoutListEx& display, const CommandArgs& args);
};

extern const std::array<CommandEntry, 11> kCommandTable;

// The entry of a low or high code; null for any other code.
const CommandEntry* FindCommand(int32_t code);

// The command's result; a code that names no command does nothing and gives 1.
int32_t RunCommand(CLayoutListEx& display, int32_t code, const CommandArgs& args);

// The host's connection record read within its fields.
StreamAddress AddressOf(const ConnectInfo& info);

// The string argument of a command as 8-bit text: UTF-16 converted in the thread's code page, or
// 8-bit text as it is; a null pointer gives empty text. With resources allowed, an 8-bit pointer
// below 0x10000 names a string resource of the library.
std::string StringArgument(const CommandArgs& args, bool allowResource = false);

}  // namespace corvana
