#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kelvaro/kelvaro.h"
#include "platform/library.h"

namespace corvana {

using kelvaro::NativeSession;

struct NativeSessionRequest {
  std::string host;
  uint32_t port = 0;
  uint8_t channel = 0;  // 1-based
  std::string address;  // none when empty
  std::string user;
  std::string password;
  kelvaro::SessionMode mode = kelvaro::SessionMode::Live;
};

// An open session of the native session library, closed with its last holder, which also keeps
// the library loaded until then. The reading thread and senders use Get; see kelvaro.h.
class CNativeSession {
 public:
  // The library is looked for beside the host's program first, then where the system looks.
  // Null when it cannot be loaded or the server is not reached.
  static std::shared_ptr<CNativeSession> Open(const NativeSessionRequest& request);

  CNativeSession(platform::Library library, NativeSession& session)
      : library_(std::move(library)), session_(session) {}
  ~CNativeSession() { session_.Close(); }

  CNativeSession(const CNativeSession&) = delete;
  CNativeSession& operator=(const CNativeSession&) = delete;

  NativeSession& Get() { return session_; }

 private:
  platform::Library library_;  // outlives the session that it made
  NativeSession& session_;
};

}  // namespace corvana
