#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/net/socket.h"

struct ssl_st;
struct ssl_ctx_st;

namespace corvana {

// The certificates that a TLS server's chain must lead to: the system's trusted roots unless a
// caller names its own.
class TlsTrust {
 public:
  static TlsTrust System() { return TlsTrust(Source::System, {}); }
  // A file of PEM certificates.
  static TlsTrust CaFile(std::string path) { return TlsTrust(Source::File, std::move(path)); }
  // PEM certificates in memory.
  static TlsTrust CaPem(std::string pem) { return TlsTrust(Source::Pem, std::move(pem)); }

  // False when no certificate could be taken from the source.
  bool ApplyTo(ssl_ctx_st* context) const;

 private:
  enum class Source { System, File, Pem };
  TlsTrust(Source source, std::string value) : source_(source), value_(std::move(value)) {}

  Source source_;
  std::string value_;
};

// Lets the TLS session speak over the socket through our own sends, which raise no signal in the
// host's process. The session takes the glue with it when freed; the socket stays its owner's.
bool AttachSocket(ssl_st* session, SocketHandle socket);

// Decrypted bytes that a TLS read brought beyond what its caller took, or that a peek left in
// place. Belongs to the connection's reading thread.
class TlsReadAhead {
 public:
  static constexpr size_t kSize = 32768;
  // Consumed bytes are moved out of the way once there are this many of them.
  static constexpr size_t kCompactAt = 16384;

  bool Allocated() const { return !bytes_.empty(); }
  // False when the memory could not be had.
  bool Allocate();
  void Release();

  std::span<const uint8_t> Unread() const { return {bytes_.data() + read_, fill_ - read_}; }
  std::span<uint8_t> Space() { return std::span(bytes_).subspan(fill_); }
  void Filled(size_t count) { fill_ += count; }
  // Copies what fits; unless peeking, the copied bytes count as read.
  size_t Serve(std::span<uint8_t> buffer, RecvFlag flag);

 private:
  std::vector<uint8_t> bytes_;
  size_t read_ = 0;
  size_t fill_ = 0;
};

class SecureSockView;

// A TCP client connection, plain or with TLS over it, that owns its socket and TLS session and
// closes them with itself. Set TLS, the trust and the buffer sizes before Connect.
//
// One thread may read while another writes, as a session worker sends requests while its receiver
// reads; the TLS session is guarded for that. A second holder of the connection takes a
// SecureSockView, which reads and writes but never closes, so exactly one object ends it.
class CSecureSock final : public ByteStream {
 public:
  // The most that a TLS peek can ask for, so that it always fits behind the unread bytes.
  static constexpr size_t kLongestTlsPeek = 16384;

  CSecureSock();
  ~CSecureSock();

  CSecureSock(const CSecureSock&) = delete;
  CSecureSock& operator=(const CSecureSock&) = delete;

  void SetTls(bool on) { tls_ = on; }
  bool IsTls() const { return tls_; }
  void SetTrust(TlsTrust trust) { trust_ = std::move(trust); }
  // Sizes above 0 are given to the socket at the next Connect.
  void SetBufferSizes(int receive, int send) {
    receiveBufferSize_ = receive;
    sendBufferSize_ = send;
  }

  explicit operator bool() const { return static_cast<bool>(socket_); }
  SocketHandle Socket() const { return socket_.Handle(); }
  bool HasTlsSession() const { return session_ != nullptr; }
  // Set when the TLS session failed for good, so that closing it sends nothing.
  bool PeerClosed() const { return peerClosed_; }
  SecureSockView View();

  // Closes a connection that the object held, then connects within the time-out, the TLS
  // handshake included. A stop flag, when given, ends the wait for the connection once it is set.
  bool Connect(std::string_view host, uint16_t port, Milliseconds timeout,
               const std::atomic<bool>* stop = nullptr);
  // Shuts the TLS session down and closes the socket.
  void Close();

  // Runs a TLS handshake over the connected socket and checks the server's certificate for the
  // host.
  bool StartTls(std::string_view host, Milliseconds timeout);
  // Ends the TLS session and frees it with the read-ahead bytes; the socket stays open.
  void Shutdown();

  // As SendAll and RecvAll, through TLS when it is on; 0 without a connection to use.
  IoCount Send(ByteView data, Milliseconds timeout);
  IoCount Recv(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout);
  // RecvSome or RecvSomeTls, as TLS is on.
  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) override;

  // One TLS write: the bytes taken, 0 when the socket has no room now.
  IoCount WriteTls(ByteView data);
  IoCount SendAllTls(ByteView data, Milliseconds timeout);
  // As RecvSome. Bytes already decrypted are served at once; the socket is waited for only when
  // there are none.
  IoCount RecvSomeTls(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout);
  // As RecvAll; a peek asks for at most kLongestTlsPeek bytes.
  IoCount RecvAllTls(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout);
  // Serves what the read-ahead holds, making it on the first call.
  IoCount ReadAhead(std::span<uint8_t> buffer, RecvFlag flag);

 private:
  struct SessionFree {
    void operator()(ssl_st* session) const;
  };
  struct ContextFree {
    void operator()(ssl_ctx_st* context) const;
  };
  struct TlsRead;

  bool MakeSession(std::string_view host);
  bool Handshake(const Deadline& deadline);
  TlsRead ReadTls();
  // Adds decrypted bytes to the read-ahead, waiting until the deadline when there are none: the
  // count, 0 when none came or there is no room, or kIoFailed.
  IoCount FillReadAhead(const Deadline& deadline);
  void NoteFailure(int error);

  bool tls_ = false;
  TlsTrust trust_ = TlsTrust::System();
  int receiveBufferSize_ = 0;
  int sendBufferSize_ = 0;
  platform::Socket socket_;
  std::atomic<bool> peerClosed_ = false;

  std::mutex sessionMutex_;  // guards the calls on session_ of the reader and the writer
  std::unique_ptr<ssl_ctx_st, ContextFree> context_;
  std::unique_ptr<ssl_st, SessionFree> session_;
  TlsReadAhead readAhead_;  // the reading thread's
};

// A second holder's handle on a connection that a CSecureSock owns, such as the receiver that
// reads the session's connection: it moves bytes but never connects or closes, and the owner
// outlives it.
class SecureSockView final : public ByteStream {
 public:
  SecureSockView() = default;
  explicit SecureSockView(CSecureSock& connection) : connection_(&connection) {}

  explicit operator bool() const { return connection_ && *connection_; }
  bool IsTls() const { return connection_ && connection_->IsTls(); }
  SocketHandle Socket() const { return connection_ ? connection_->Socket() : platform::kNoSocket; }

  IoCount Send(ByteView data, Milliseconds timeout) {
    return connection_ ? connection_->Send(data, timeout) : 0;
  }
  IoCount Recv(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
    return connection_ ? connection_->Recv(buffer, flag, timeout) : 0;
  }
  IoCount ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) override {
    return connection_ ? connection_->ReceiveSome(buffer, flag, timeout) : kIoFailed;
  }

 private:
  CSecureSock* connection_ = nullptr;
};

}  // namespace corvana
