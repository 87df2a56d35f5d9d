#include "api/command_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/text/strings.h"
#include "platform/library.h"

namespace corvana {
namespace {

constexpr uintptr_t kResourceIdLimit = 0x10000;

// The text of a field that the host may have filled to its end without a NUL.
template <size_t Size>
std::string_view FieldText(const char (&field)[Size]) {
  return {field, strnlen(field, Size)};
}

int32_t Result(bool ok) { return ok ? 1 : 0; }

int32_t Start(CLayoutListEx& display, const CommandArgs& args) {
  if (!display.StartDisplay(reinterpret_cast<HWND>(args.arg1))) return 0;
  return Result(display.Render());
}

int32_t Enable(CLayoutListEx& display, const CommandArgs& args) {
  const bool on = args.arg1 != 0;
  if (!display.SetChannelActive(CLayoutListEx::kChannel, on)) return 0;
  if (on) {
    display.OpenChannel(display.OptionString());
  } else {
    display.ResetChannel(CLayoutListEx::kChannel, false);
  }
  display.Render();
  return 1;
}

int32_t SetConnecting(CLayoutListEx& display, const CommandArgs& /*args*/) {
  display.SetConnecting(CLayoutListEx::kChannel);
  display.Render();
  return 1;
}

int32_t Connect(CLayoutListEx& display, const CommandArgs& args) {
  const auto* info = reinterpret_cast<const ConnectInfo*>(args.arg1);
  if (info == nullptr) return 0;
  return Result(display.Connect(AddressOf(*info)));
}

int32_t Disconnect(CLayoutListEx& display, const CommandArgs& /*args*/) {
  display.Disconnect();
  return 1;
}

int32_t SetNoVideoImage(CLayoutListEx& display, const CommandArgs& args) {
  if (!display.Renderer()) return 1;
  display.LoadImages(StringArgument(args));
  display.Render();
  return 1;
}

int32_t SetCornerText(CLayoutListEx& display, const CommandArgs& args) {
  display.SetCornerText(static_cast<int32_t>(args.arg2), StringArgument(args, true));
  return 1;
}

int32_t SetFont(CLayoutListEx& display, const CommandArgs& args) {
  if (const std::shared_ptr<IDirect3D> renderer = display.Renderer()) {
    renderer->SetFont(StringArgument(args), static_cast<int32_t>(args.arg2), args.arg3, args.arg4,
                      kHostFontWeightStyle);
  }
  return 1;
}

int32_t Resize(CLayoutListEx& display, const CommandArgs& /*args*/) {
  return Result(display.UpdateLayout());
}

int32_t SetPtzMode(CLayoutListEx& display, const CommandArgs& args) {
  const bool on = static_cast<int32_t>(args.arg1) != 0;
  display.SetOptionString(on ? std::string(kPtzOptionString) : std::string());
  const uint32_t flags = display.TextFlags();
  display.SetTextFlags(on ? flags | kOsdPtz : flags & ~kOsdPtz);
  display.SetPtzMode(on ? PtzMode::Arrows : PtzMode::None);
  return 1;
}

int32_t SetOverlayCallback(CLayoutListEx& display, const CommandArgs& args) {
  display.SetOverlayCallback(reinterpret_cast<OverlayCallback>(args.arg1),
                             reinterpret_cast<void*>(args.arg2));
  return 1;
}

}  // namespace

const std::array<CommandEntry, 11> kCommandTable = {{
    {CommandCode::Start, Start},
    {CommandCode::Enable, Enable},
    {CommandCode::SetConnecting, SetConnecting},
    {CommandCode::Connect, Connect},
    {CommandCode::Disconnect, Disconnect},
    {CommandCode::SetNoVideoImage, SetNoVideoImage},
    {CommandCode::SetCornerText, SetCornerText},
    {CommandCode::SetFont, SetFont},
    {CommandCode::Resize, Resize},
    {CommandCode::SetPtzMode, SetPtzMode},
    {CommandCode::SetOverlayCallback, SetOverlayCallback},
}};

const CommandEntry* FindCommand(int32_t code) {
  const int32_t low = code > kNarrowCode ? code - kNarrowCode : code;
  const auto entry = std::ranges::find(kCommandTable, static_cast<CommandCode>(low),
                                       &CommandEntry::code);
  return entry == kCommandTable.end() ? nullptr : &*entry;
}

int32_t RunCommand(CLayoutListEx& display, int32_t code, const CommandArgs& args) {
  const CommandEntry* entry = FindCommand(code);
  if (entry == nullptr) return 1;
  CommandArgs command = args;
  command.narrow = code > kNarrowCode;
  return entry->run(display, command);
}

StreamAddress AddressOf(const ConnectInfo& info) {
  return {.host = FieldText(info.host),
          .port = info.port,
          .path = FieldText(info.path),
          .user = FieldText(info.user),
          .password = FieldText(info.password),
          .url = FieldText(info.url)};
}

std::string StringArgument(const CommandArgs& args, bool allowResource) {
  if (args.arg1 == 0) return {};
  if (!args.narrow) return WideArgToString(reinterpret_cast<const char16_t*>(args.arg1));
  const auto address = static_cast<uintptr_t>(args.arg1);
  if (allowResource && address < kResourceIdLimit) {
    return platform::ModuleString(static_cast<unsigned>(address));
  }
  return reinterpret_cast<const char*>(args.arg1);
}

}  // namespace corvana
