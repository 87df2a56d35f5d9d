/*
 * Names threads and pumps a thread's private messages. SetThreadName gives the name twice:
 * TellDebugger raises an exception that an attached debugger reads, and TellSystem calls a system
 * function looked up by name at run time. PumpUserMessages takes messages from WM_USER up out of
 * the calling thread's queue and leaves the lower ones there.
 */
#include "platform/thread.h"

#include <pthread.h>

#include "platform/code_page.h"
#include "platform/library.h"
#include "platform/types.h"

namespace corvana::platform {
namespace {

constexpr DWORD kThreadNameException = 0x406D1388;

// What debuggers expect as that exception's arguments.
struct ThreadNameInfo {
  DWORD type = 0x1000;
  const char* name;
  DWORD threadId;
  DWORD flags = 0;
};

LONG WINAPI SwallowThreadNameException(EXCEPTION_POINTERS* exception) {
  return exception->ExceptionRecord->ExceptionCode == kThreadNameException
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}

void TellDebugger(HANDLE thread, const std::string& name) {
  if (!IsDebuggerPresent()) return;
  const std::unique_ptr<void, decltype(&RemoveVectoredExceptionHandler)> handler(
      AddVectoredExceptionHandler(1, SwallowThreadNameException), RemoveVectoredExceptionHandler);
  // Raising without the handler could end the process when the debugger passes the exception on.
  if (!handler) return;
  const ThreadNameInfo info{.name = name.c_str(), .threadId = GetThreadId(thread)};
  // The structure travels as pointer-sized words: 24 bytes make three on 64-bit, 16 bytes make
  // four on 32-bit.
  RaiseException(kThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&info));
}

// Since Windows 10 the system keeps a name too, for dumps and for debuggers that attach later.
void TellSystem(HANDLE thread, const std::string& name) {
  const Library kernel = Library::Load("kernel32.dll");
  HRESULT(WINAPI * setDescription)(HANDLE, const char16_t*) = nullptr;
  const auto wide = ToWide(name, CodePage::Ansi);
  if (wide && kernel.Find("SetThreadDescription", setDescription)) {
    setDescription(thread, wide->c_str());
  }
}

}  // namespace

void SetThreadName(std::thread& thread, const std::string& name) {
  HANDLE handle = pthread_gethandle(thread.native_handle());
  TellDebugger(handle, name);
  TellSystem(handle, name);
}

void PumpUserMessages() {
  constexpr int kMessagesPerCall = 10;
  constexpr UINT kLastMessage = 0xFFFF;
  MSG message;
  // The cap keeps a flood of messages from holding the caller: with 25 waiting, one call takes 10.
  for (int i = 0; i < kMessagesPerCall; ++i) {
    if (!PeekMessageA(&message, nullptr, WM_USER, kLastMessage, PM_REMOVE)) break;
    if (message.message == WM_QUIT) {
      // It passes every filter, but is meant for the host's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Going on would fetch the quit just posted again.
      break;
    }
    DispatchMessageA(&message);
  }
}

}  // namespace corvana::platform
