#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/bytes.h"
#include "foundation/net/secure_sock.h"
#include "foundation/net/socket.h"
#include "foundation/threads/clock.h"
#include "platform/lock.h"

namespace corvana {

// The header of a reply through its empty line, and the body that it announces.
struct HttpHeader {
  std::string text;
  uint64_t contentLength = 0;  // 0 when it names none
  bool chunked = false;
};

// The reply readers, for a plain connection and for TLS alike. A header may be 4,095 bytes long; a
// chunk may be 1 MiB. Each read waits up to 3 seconds for the peer.
std::optional<HttpHeader> ReadHttpHeader(ByteStream& stream);
std::optional<ByteVector> ReadHttpBody(ByteStream& stream, uint64_t length);
// A body that holds only the last, empty chunk counts as a failure.
std::optional<ByteVector> ReadChunkedBody(ByteStream& stream);
// Reads a whole reply into the response: the header, then the body it announces. On a failure the
// response keeps what had been read.
bool ReadHttpReply(ByteStream& stream, std::string& response);

// The GET request that the client sends; none when the host or path would break out of it.
std::optional<std::string> FormatGetRequest(std::string_view host, std::string_view path);
// Sends the request in one call; true when all of it went.
bool SendGetOnSocket(SocketHandle socket, std::string_view host, std::string_view path);
// A blocking socket connected to the host with the GET request sent, for the caller to read and
// close; empty on any failure.
Socket HttpOpenGetSocket(std::string_view host, uint16_t port, std::string_view path);
// Connects, sends one GET, reads the header and the body into the response, and closes.
bool HttpGetOnce(std::string_view host, uint16_t port, std::string_view path,
                 std::string& response);

// A kept HTTP/1.1 connection for GET requests. Connect, Close, SendGet and Get take the object's
// lock, so any thread may call them; a caller that reads the replies itself does so through
// Connection, outside the lock, and makes no Get meanwhile.
class CMyHttp {
 public:
  CMyHttp() = default;
  ~CMyHttp();

  CMyHttp(const CMyHttp&) = delete;
  CMyHttp& operator=(const CMyHttp&) = delete;

  // Closes an open connection first. The socket is left blocking.
  bool Connect(std::string_view host, uint16_t port, Seconds timeout);
  void Close();
  // Ends the connection without closing its socket: a thread that reads it wakes with a failure,
  // and the socket goes with the object.
  void Hangup();
  bool IsOpen();

  // Sends the request only; the caller reads the reply.
  bool SendGet(std::string_view path);
  // Sends the request and reads the reply into the response: the header, then the body. On a
  // failure the response keeps what had been read.
  bool Get(std::string_view path, std::string& response);
  // One send call, or one TLS write: the bytes sent, or kIoFailed without a connection.
  IoCount SendRaw(ByteView bytes);

  // The caller's reads are kept apart from Get by the contract above, not by the lock.
  SecureSockView Connection() NO_THREAD_SAFETY_ANALYSIS { return connection_.View(); }

 private:
  bool SendRequest(std::string_view path) REQUIRES(lock_);
  IoCount SendHeld(ByteView bytes) REQUIRES(lock_);

  CPlainLock lock_;
  // Plain unless its TLS flag is set; Connect clears it.
  CSecureSock connection_ GUARDED_BY(lock_);
  std::string host_ GUARDED_BY(lock_);  // for the Host field
};

}  // namespace corvana
