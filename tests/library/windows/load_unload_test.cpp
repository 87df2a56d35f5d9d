// Corvana.dll in a host's process: loading it starts no thread, and after CRVA_Delete unloading
// it returns, leaves no thread of it behind and takes it out of the process.

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

// Toolhelp uses the types that windows.h declares.
#include <tlhelp32.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "corvana/corvana.h"

namespace {

using namespace std::chrono_literals;

// The threads of this process, as the system lists them.
int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// A thread that ends is listed until the system has finished with it, which takes a moment.
int ThreadCountSettledAt(int expected) {
  int count = ThreadCount();
  for (int tries = 0; count != expected && tries < 50; ++tries) {
    std::this_thread::sleep_for(20ms);
    count = ThreadCount();
  }
  return count;
}

// A loopback port that nobody listens on: one that the system gave out and took back.
uint16_t UnusedLoopbackPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  uint16_t port = 0;
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof(local);
  if (probe != INVALID_SOCKET &&
      bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    port = ntohs(local.sin_port);
  }
  if (probe != INVALID_SOCKET) closesocket(probe);
  return port;
}

struct Calls {
  decltype(&CRVA_Create) create = nullptr;
  decltype(&CRVA_Command) command = nullptr;
  decltype(&CRVA_Delete) destroy = nullptr;
};

bool Find(HMODULE library, Calls& calls) {
  calls.create = reinterpret_cast<decltype(&CRVA_Create)>(
      reinterpret_cast<void*>(GetProcAddress(library, "CRVA_Create")));
  calls.command = reinterpret_cast<decltype(&CRVA_Command)>(
      reinterpret_cast<void*>(GetProcAddress(library, "CRVA_Command")));
  calls.destroy = reinterpret_cast<decltype(&CRVA_Delete)>(
      reinterpret_cast<void*>(GetProcAddress(library, "CRVA_Delete")));
  return calls.create && calls.command && calls.destroy;
}

// Connects the display to a camera on the loopback port, which nothing may answer.
int ConnectToLoopback(const Calls& calls, CRVA_HANDLE display, uint16_t port) {
  ConnectInfo info{};
  std::strcpy(info.host, "127.0.0.1");
  info.port = port;
  std::strcpy(info.path, "stream");
  return calls.command(display, CRVA_CMD_CONNECT, reinterpret_cast<intptr_t>(&info), 0, 0, 0);
}

TEST(LoadUnload, LoadingStartsNoThreadAndUnloadingAfterDeleteLeavesNone) {
  const uint16_t port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  const int before = ThreadCount();
  ASSERT_GT(before, 0);

  const HMODULE library = LoadLibraryW(L"Corvana.dll");
  ASSERT_NE(library, nullptr) << "error " << GetLastError();
  EXPECT_EQ(ThreadCount(), before) << "loading the library started a thread";
  Calls calls;
  ASSERT_TRUE(Find(library, calls));

  CRVA_HANDLE display = calls.create();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(ThreadCount(), before) << "making a display started a thread";
  EXPECT_EQ(ConnectToLoopback(calls, display, port), 1);
  // The device and its session are trying, and failing, to reach the camera.
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(ThreadCount(), before) << "the connection started no thread to stop";
  EXPECT_EQ(calls.destroy(display), 1);
  EXPECT_EQ(ThreadCountSettledAt(before), before) << "a thread outlived CRVA_Delete";

  EXPECT_NE(FreeLibrary(library), FALSE);
  EXPECT_EQ(GetModuleHandleW(L"Corvana.dll"), nullptr) << "the library stayed loaded";
  EXPECT_EQ(ThreadCountSettledAt(before), before) << "unloading left a thread behind";
}

// The display thread and a renderer for a window, then the usual stop before the display goes.
TEST(LoadUnload, ADisplayStartedInAWindowAndDisconnectedUnloadsToo) {
  const uint16_t port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  const HWND window = CreateWindowExW(0, L"STATIC", L"Corvana", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const int before = ThreadCount();

  const HMODULE library = LoadLibraryW(L"Corvana.dll");
  ASSERT_NE(library, nullptr) << "error " << GetLastError();
  Calls calls;
  ASSERT_TRUE(Find(library, calls));
  CRVA_HANDLE display = calls.create();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(calls.command(display, CRVA_CMD_START, reinterpret_cast<intptr_t>(window), 0, 0, 0), 1);
  EXPECT_EQ(calls.command(display, CRVA_CMD_ENABLE, 1, 0, 0, 0), 1);
  EXPECT_EQ(calls.command(display, CRVA_CMD_SET_CONNECTING, 0, 0, 0, 0), 1);
  EXPECT_EQ(ConnectToLoopback(calls, display, port), 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(calls.command(display, CRVA_CMD_DISCONNECT, 0, 0, 0, 0), 1);
  EXPECT_EQ(calls.destroy(display), 1);
  EXPECT_NE(FreeLibrary(library), FALSE);
  EXPECT_EQ(GetModuleHandleW(L"Corvana.dll"), nullptr) << "the library stayed loaded";
  EXPECT_EQ(ThreadCountSettledAt(before), before) << "a thread outlived the library";
  DestroyWindow(window);
}

}  // namespace
