/* A stand-in for a camera maker's voice SDK: it answers the calls that the adapter makes as a
 * camera on the other end would, records each call in a line of text, and can be told to fail.
 * Tests load it as well, to steer it and read its record. Built for the tests alone, never
 * installed. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define EXPORTED __declspec(dllexport)
static SRWLOCK guard = SRWLOCK_INIT;
static void Lock(void) { AcquireSRWLockExclusive(&guard); }
static void Unlock(void) { ReleaseSRWLockExclusive(&guard); }
static void Pause(int milliseconds) { Sleep((DWORD)milliseconds); }
#else
#include <pthread.h>
#include <time.h>
#define EXPORTED __attribute__((visibility("default")))
static pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
static void Lock(void) { pthread_mutex_lock(&guard); }
static void Unlock(void) { pthread_mutex_unlock(&guard); }
static void Pause(int milliseconds) {
  struct timespec pause = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}
#endif

enum {
  kErrorNone = 0,
  kErrorNotInitialised = 3,
  kErrorLoginFailed = 7,
  kErrorBusy = 29,
  kErrorNoSuchSession = 47,
  kDeviceInfoSize = 80,
  kMaxSessions = 16,
};

/* All under the guard. */
static struct {
  int initialised;
  uint32_t lastError;
  int failLogin;
  int loginDelayMs;
  int busyStarts;
  uint32_t startError;
  int32_t nextLogin;
  int32_t nextVoice;
  int logins[kMaxSessions]; /* 1 while the login of that id is open */
  int voices[kMaxSessions];
  char record[8192];
  size_t recordLength;
} sdk;

static void Note(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const size_t room = sizeof sdk.record - sdk.recordLength;
  const int written = vsnprintf(sdk.record + sdk.recordLength, room, format, arguments);
  va_end(arguments);
  if (written > 0 && (size_t)written < room - 1) {
    sdk.recordLength += (size_t)written;
    sdk.record[sdk.recordLength++] = '\n';
    sdk.record[sdk.recordLength] = '\0';
  }
}

static int Fail(uint32_t error) {
  sdk.lastError = error;
  return -1;
}

static int IsOpen(const int* sessions, int32_t id) {
  return id >= 0 && id < kMaxSessions && sessions[id];
}

EXPORTED int NET_DVR_Init(void) {
  Lock();
  Note("Init");
  sdk.initialised = 1;
  Unlock();
  return 1;
}

EXPORTED int NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tries) {
  Lock();
  Note("SetConnectTime %u %u", waitMs, tries);
  Unlock();
  return 1;
}

EXPORTED int32_t NET_DVR_Login_V30(const char* host, uint16_t port, const char* user,
                                   const char* password, void* deviceInfo) {
  Lock();
  unsigned char* info = deviceInfo;
  int zeroed = 1;
  for (int i = 0; i < kDeviceInfoSize; ++i) zeroed = zeroed && info[i] == 0;
  Note("Login %s %u %s %s %s", host, port, user, password, zeroed ? "zeroed" : "dirty");
  const int delay = sdk.loginDelayMs;
  Unlock();
  if (delay > 0) Pause(delay);

  Lock();
  int32_t id = -1;
  if (!sdk.initialised) {
    id = Fail(kErrorNotInitialised);
  } else if (sdk.failLogin || host[0] == '\0' || sdk.nextLogin >= kMaxSessions) {
    id = Fail(kErrorLoginFailed);
  } else {
    id = sdk.nextLogin++;
    sdk.logins[id] = 1;
    memset(info, 0, kDeviceInfoSize);
    snprintf((char*)info, kDeviceInfoSize, "camera %d", id);
    sdk.lastError = kErrorNone;
  }
  Unlock();
  return id;
}

EXPORTED int32_t NET_DVR_StartVoiceCom_V30(int32_t loginId, uint32_t voiceChannel,
                                           int32_t audioToCallback, void* callback, void* user) {
  Lock();
  Note("StartVoice %d %u %d %s %s", loginId, voiceChannel, audioToCallback,
       callback ? "callback" : "nocallback", user ? "user" : "nouser");
  int32_t handle = -1;
  if (!IsOpen(sdk.logins, loginId)) {
    handle = Fail(kErrorNoSuchSession);
  } else if (sdk.busyStarts > 0) {
    --sdk.busyStarts;
    handle = Fail(kErrorBusy);
  } else if (sdk.startError != kErrorNone || sdk.nextVoice >= kMaxSessions) {
    handle = Fail(sdk.startError != kErrorNone ? sdk.startError : kErrorBusy);
  } else {
    handle = sdk.nextVoice++;
    sdk.voices[handle] = 1;
    sdk.lastError = kErrorNone;
  }
  Unlock();
  return handle;
}

EXPORTED uint32_t NET_DVR_GetLastError(void) {
  Lock();
  Note("GetLastError");
  const uint32_t error = sdk.lastError;
  Unlock();
  return error;
}

EXPORTED int NET_DVR_StopVoiceCom(int32_t voiceHandle) {
  Lock();
  Note("StopVoice %d", voiceHandle);
  const int open = IsOpen(sdk.voices, voiceHandle);
  if (open) sdk.voices[voiceHandle] = 0;
  if (!open) Fail(kErrorNoSuchSession);
  Unlock();
  return open;
}

EXPORTED int NET_DVR_Logout(int32_t loginId) {
  Lock();
  Note("Logout %d", loginId);
  const int open = IsOpen(sdk.logins, loginId);
  if (open) sdk.logins[loginId] = 0;
  if (!open) Fail(kErrorNoSuchSession);
  Unlock();
  return open;
}

EXPORTED int NET_DVR_Cleanup(void) {
  Lock();
  Note("Cleanup");
  sdk.initialised = 0;
  Unlock();
  return 1;
}

/* The controls of the tests. */

/* Forgets the record, the failures and every session. */
EXPORTED void TestSdk_Reset(void) {
  Lock();
  memset(&sdk, 0, sizeof sdk);
  Unlock();
}

EXPORTED void TestSdk_FailLogins(int fail) {
  Lock();
  sdk.failLogin = fail;
  Unlock();
}

/* Each login answers only after this long. */
EXPORTED void TestSdk_DelayLogins(int milliseconds) {
  Lock();
  sdk.loginDelayMs = milliseconds;
  Unlock();
}

/* The next `count` voice starts find the camera busy. */
EXPORTED void TestSdk_BusyVoiceStarts(int count) {
  Lock();
  sdk.busyStarts = count;
  Unlock();
}

/* Every voice start fails with this error; 0 lets them succeed again. */
EXPORTED void TestSdk_FailVoiceStarts(uint32_t error) {
  Lock();
  sdk.startError = error;
  Unlock();
}

/* Copies as much of the record as fits, with a NUL, and gives its whole length. */
EXPORTED int TestSdk_Record(char* buffer, int size) {
  Lock();
  const int length = (int)sdk.recordLength;
  if (size > 0) {
    const int copied = length < size - 1 ? length : size - 1;
    memcpy(buffer, sdk.record, (size_t)copied);
    buffer[copied] = '\0';
  }
  Unlock();
  return length;
}

/* The logins and voice sessions still open, and whether the library is initialised. */
EXPORTED int TestSdk_OpenSessions(void) {
  Lock();
  int open = 0;
  for (int i = 0; i < kMaxSessions; ++i) open += sdk.logins[i] + sdk.voices[i];
  Unlock();
  return open;
}

EXPORTED int TestSdk_Initialised(void) {
  Lock();
  const int initialised = sdk.initialised;
  Unlock();
  return initialised;
}
