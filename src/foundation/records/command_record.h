#pragma once

#include <cstdint>

#include "foundation/records/fixed_text.h"

namespace corvana {

enum DeviceCommandCode : uint32_t {
  // The device manager
  DEVCMD_CREATE_DEVICE = 0x100001,  // p1 DeviceSettings*
  DEVCMD_DELETE_DEVICE = 0x100002,  // p1 key text
  DEVCMD_SHUTDOWN = 0x100004,
  DEVCMD_REMOVE_ALL = 0x100005,
  DEVCMD_MANAGER_NOP = 0x100008,
  DEVCMD_GET_SETTINGS = 0x100009,  // p1 key text, p2 DeviceSettings* out
  DEVCMD_FIND_BY_HOST = 0x10000A,  // p1 host text, p2 port, p3 DeviceSettings* out
  DEVCMD_SET_ALIAS = 0x10000B,     // p1 index (1 listening, 2 talk), p2 target key text
  DEVCMD_REMOVE_ALIAS = 0x10000C,  // p1 index, 0 for all
  DEVCMD_CLEAR_ALIASES = 0x10000D,
  DEVCMD_CREATE_GROUP_AUDIO = 0x10000E,  // p1 DeviceSettings*
  DEVCMD_DELETE_GROUP_AUDIO = 0x10000F,
  DEVCMD_GROUP_ADD_MEMBER = 0x100010,     // p1 member key text, p2 as relay source
  DEVCMD_GROUP_REMOVE_MEMBER = 0x100011,  // p1 member key text
  DEVCMD_GROUP_REMOVE_ALL = 0x100012,
  DEVCMD_GROUP_SETTLE = 0x100013,

  // A device's thread
  DEVCMD_START = 0x100100,
  DEVCMD_STOP = 0x100101,
  DEVCMD_RTSP_REFRESH = 0x100105,  // keep-alive tick of a session worker

  // Live streams
  DEVCMD_CONNECT_VIDEO = 0x101002,     // p1 RoutingIds, p2 second id, p3 channel, p4 stream
  DEVCMD_DISCONNECT_VIDEO = 0x101003,  // p1 force (session worker: retry), p3 channel
  DEVCMD_CONNECT_AUDIO = 0x101004,     // as DEVCMD_CONNECT_VIDEO
  DEVCMD_DISCONNECT_AUDIO = 0x101005,
  DEVCMD_SET_ROUTING = 0x101006,             // p1 to p3 as DEVCMD_CONNECT_VIDEO
  DEVCMD_SET_VIDEO_LOSS_TIMEOUT = 0x101007,  // p1 seconds, for the whole process

  // Output and PTZ
  DEVCMD_DIGITAL_OUTPUT = 0x104000,   // p2 value
  DEVCMD_PTZ = 0x104101,              // p1 channel, p2 query text, p3 int32_t[3] out, p4 queue it
  DEVCMD_SET_HOME_PRESET = 0x104102,  // p2 keep or forget, p3 query text
  DEVCMD_HOME_DWELL = 0x104103,       // p2 0: on and due at once, else off
  DEVCMD_PTZ_RAW = 0x104200,          // p1 serial port, p2 bytes, p3 length, p4 second code

  // Talk and audio
  DEVCMD_TALK = 0x104300,       // p2 microphone on or off, p3 RoutingIds
  DEVCMD_TALK_OPEN = 0x104301,  // p2 talk format out, p3 PCM format out
  DEVCMD_TALK_DATA = 0x104302,  // p2 length, p3 bytes
  DEVCMD_TALK_CLOSE = 0x104303,
  DEVCMD_TALK_FILE = 0x104304,        // p1 WAV path, p2 on or off
  DEVCMD_AUDIO_DATA = 0x104306,       // p2 length, p3 encoded bytes
  DEVCMD_GET_TALK_FORMAT = 0x104307,  // p2 talk format out
  DEVCMD_AUDIO_ON = 0x104308,         // groups: p1 source, p2 WAV path, p3 loop
  DEVCMD_AUDIO_OFF = 0x104309,

  // Playback sessions
  DEVCMD_PLAYBACK_CONNECT = 0x105001,
  DEVCMD_PLAYBACK_DISCONNECT = 0x105002,

  // Recorder playback
  DEVCMD_PB_START = 0x110001,  // p1 "use" token
  DEVCMD_PB_STOP = 0x110002,
  DEVCMD_PB_ADD_CHANNEL = 0x110011,     // p1 channel text, p2 name
  DEVCMD_PB_REMOVE_CHANNEL = 0x110012,  // p1 device channel
  DEVCMD_PB_GET_CALENDAR = 0x111001,    // p1 reply out
  DEVCMD_PB_GET_HOUR = 0x111002,        // p1 query, p2 reply out
  DEVCMD_PB_GET_FIRST = 0x111006,       // p1 reply out
  DEVCMD_PB_GET_LAST = 0x111007,        // p1 reply out
  DEVCMD_PB_FREE = 0x111101,            // p1 reply of a search
  DEVCMD_PB_PREVIEW = 0x111102,         // p1 query, p2 FrameRecord array, p3 count in and out
  DEVCMD_PB_PLAY = 0x111103,            // p1 query, p2 direction, p3 speed, p4 channel
  DEVCMD_PB_GET_STATE = 0x111104,       // p1 state out
  DEVCMD_PB_CLEAR = 0x111105,
  DEVCMD_PB_METHOD = 0x111106,  // p1 query, p2 method, p3 channel, p4 close first
};

enum class DeviceResult : uint32_t {
  Done = 0,         // or queued
  Unreachable = 1,  // no such device or channel, or its thread or queue refused
  Failed = 2,
  Unsupported = 5,  // also a bad channel index, or no channels
};

constexpr DeviceResult DoneIf(bool done) {
  return done ? DeviceResult::Done : DeviceResult::Failed;
}

// One command for a device. What the parameters mean depends on the code.
struct CommandRecord {
  DeviceKey name;
  DeviceCommandCode code{};
  DeviceResult result = DeviceResult::Done;
  uint64_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};
static_assert(sizeof(CommandRecord) == 552);

inline uint64_t ToParam(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

template <typename T>
T* FromParam(uint64_t param) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(param));
}

// Empty for a null pointer.
inline std::string_view TextParam(uint64_t param) {
  return param ? FromParam<const char>(param) : "";
}

// The ids by which a host recognises a stream's records, packed into one command parameter.
struct RoutingIds {
  uint32_t route = 0;
  int32_t id = -1;

  static constexpr RoutingIds Unpack(uint64_t param) {
    return {static_cast<uint32_t>(param >> 24 & 0xFF), static_cast<int32_t>(param & 0xFFFFFF)};
  }
};

}  // namespace corvana
