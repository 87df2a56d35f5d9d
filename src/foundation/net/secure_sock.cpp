#include "foundation/net/secure_sock.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <limits>
#include <new>
#include <thread>

namespace corvana {
namespace {

using platform::Direction;
using platform::IoStatus;
using platform::Readiness;

// One TLS record at most per read.
constexpr size_t kTlsReadSize = 16384;
// A write that could not take everything rests this long before the next.
constexpr Milliseconds kTlsWritePause = 10ms;

// Our errors are not left in the calling thread's queue, which the host may read for its own.
class [[nodiscard]] ErrorQueueScope {
 public:
  ErrorQueueScope() { ERR_clear_error(); }
  ~ErrorQueueScope() { ERR_clear_error(); }

  ErrorQueueScope(const ErrorQueueScope&) = delete;
  ErrorQueueScope& operator=(const ErrorQueueScope&) = delete;
};

int ChunkSize(size_t size) {
  return static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
}

SocketHandle SocketOf(BIO* bio) {
  return static_cast<SocketHandle>(reinterpret_cast<uintptr_t>(BIO_get_data(bio)));
}

int BioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  const platform::IoResult result = platform::Send(
      SocketOf(bio), {reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length)});
  if (result.status == IoStatus::Done) return static_cast<int>(result.count);
  if (result.status == IoStatus::WouldBlock) BIO_set_retry_write(bio);
  return -1;
}

int BioRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  const platform::IoResult result = platform::Receive(
      SocketOf(bio), {reinterpret_cast<uint8_t*>(data), static_cast<size_t>(length)},
      RecvFlag::None);
  switch (result.status) {
    case IoStatus::Done: return static_cast<int>(result.count);
    case IoStatus::Closed: return 0;
    case IoStatus::WouldBlock: BIO_set_retry_read(bio); return -1;
    case IoStatus::Failed: break;
  }
  return -1;
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

struct MethodFree {
  void operator()(BIO_METHOD* method) const { BIO_meth_free(method); }
};

BIO_METHOD* SocketBioMethod() {
  static const std::unique_ptr<BIO_METHOD, MethodFree> method = [] {
    std::unique_ptr<BIO_METHOD, MethodFree> made(
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "corvana socket"));
    if (made &&
        (!BIO_meth_set_write(made.get(), BioWrite) || !BIO_meth_set_read(made.get(), BioRead) ||
         !BIO_meth_set_ctrl(made.get(), BioControl))) {
      made.reset();
    }
    return made;
  }();
  return method.get();
}

bool AddPemCertificates(X509_STORE* store, std::string_view pem) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> source(
      BIO_new_mem_buf(pem.data(), ChunkSize(pem.size())), BIO_free);
  bool added = false;
  while (source) {
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(source.get(), nullptr, nullptr, nullptr), X509_free);
    if (!certificate || !X509_STORE_add_cert(store, certificate.get())) break;
    added = true;
  }
  return added;
}

bool AddSystemCertificates(SSL_CTX* context) {
  if (!SSL_CTX_set_default_verify_paths(context)) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const std::vector<uint8_t>& der : platform::SystemRootCertificates()) {
    const uint8_t* bytes = der.data();
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &bytes, ChunkSize(der.size())), X509_free);
    // A root that the system holds twice is refused the second time; that is no failure.
    if (certificate) X509_STORE_add_cert(store, certificate.get());
  }
  return true;
}

}  // namespace

bool TlsTrust::ApplyTo(ssl_ctx_st* context) const {
  if (!context) return false;
  const ErrorQueueScope errors;
  switch (source_) {
    case Source::System: return AddSystemCertificates(context);
    case Source::File: return SSL_CTX_load_verify_locations(context, value_.c_str(), nullptr) == 1;
    case Source::Pem: return AddPemCertificates(SSL_CTX_get_cert_store(context), value_);
  }
  return false;
}

bool AttachSocket(ssl_st* session, SocketHandle socket) {
  BIO_METHOD* method = SocketBioMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return false;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<uintptr_t>(socket)));
  BIO_set_init(bio, 1);
  SSL_set_bio(session, bio, bio);
  return true;
}

bool TlsReadAhead::Allocate() {
  try {
    bytes_.assign(kSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  read_ = fill_ = 0;
  return true;
}

void TlsReadAhead::Release() {
  bytes_ = {};
  read_ = fill_ = 0;
}

size_t TlsReadAhead::Serve(std::span<uint8_t> buffer, RecvFlag flag) {
  const std::span<const uint8_t> unread = Unread();
  const size_t count = std::min(buffer.size(), unread.size());
  std::copy_n(unread.begin(), count, buffer.begin());
  if (flag == RecvFlag::Peek) return count;
  read_ += count;
  if (read_ == fill_) {
    read_ = fill_ = 0;
  } else if (read_ >= kCompactAt) {
    std::copy(bytes_.begin() + static_cast<ptrdiff_t>(read_),
              bytes_.begin() + static_cast<ptrdiff_t>(fill_), bytes_.begin());
    fill_ -= read_;
    read_ = 0;
  }
  return count;
}

// What one TLS read brought, and which way the socket must be ready before the next can bring more.
struct CSecureSock::TlsRead {
  IoCount count = 0;
  Direction wait = Direction::Read;
};

void CSecureSock::SessionFree::operator()(ssl_st* session) const { SSL_free(session); }

void CSecureSock::ContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

CSecureSock::CSecureSock() = default;

CSecureSock::~CSecureSock() { Close(); }

SecureSockView CSecureSock::View() { return SecureSockView(*this); }

bool CSecureSock::Connect(std::string_view host, uint16_t port, Milliseconds timeout,
                          const std::atomic<bool>* stop) {
  Close();
  peerClosed_ = false;
  const Deadline deadline(timeout);
  socket_ = TcpConnect(host, port, timeout, stop);
  if (!socket_) return false;
  if (tls_ && !StartTls(host, deadline.Left())) {
    Close();
    return false;
  }
  if (receiveBufferSize_ > 0) platform::SetReceiveBufferSize(socket_.Handle(), receiveBufferSize_);
  if (sendBufferSize_ > 0) platform::SetSendBufferSize(socket_.Handle(), sendBufferSize_);
  return true;
}

void CSecureSock::Close() {
  Shutdown();
  socket_.Reset();
}

bool CSecureSock::StartTls(std::string_view host, Milliseconds timeout) {
  if (!socket_ || session_ || host.empty() || host.find('\0') != std::string_view::npos) {
    return false;
  }
  // The handshake keeps to the caller's time-out, so the socket stays non-blocking through it.
  const Deadline deadline(timeout);
  if (MakeSession(host) && Handshake(deadline)) return true;
  Shutdown();
  return false;
}

bool CSecureSock::MakeSession(std::string_view host) {
  const ErrorQueueScope errors;
  const std::string name(host);
  context_.reset(SSL_CTX_new(TLS_client_method()));
  if (!context_) return false;
  SSL_CTX_set_options(context_.get(), SSL_OP_ALL | SSL_OP_NO_SSLv3);
  SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
  if (!trust_.ApplyTo(context_.get())) return false;

  session_.reset(SSL_new(context_.get()));
  if (!session_) return false;
  // The send loops hand over the rest of their data, which may have moved, after a short write.
  SSL_set_mode(session_.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (IsNumericHost(host)) {
    // An address is checked against the certificate's addresses and is never sent as a name.
    if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_.get()), name.c_str())) return false;
  } else if (!SSL_set1_host(session_.get(), name.c_str()) ||
             !SSL_set_tlsext_host_name(session_.get(), name.c_str())) {
    return false;
  }
  return AttachSocket(session_.get(), socket_.Handle());
}

bool CSecureSock::Handshake(const Deadline& deadline) {
  for (;;) {
    Direction wait = Direction::Read;
    {
      const std::lock_guard lock(sessionMutex_);
      const ErrorQueueScope errors;
      const int result = SSL_connect(session_.get());
      if (result == 1) return true;
      const int error = SSL_get_error(session_.get(), result);
      if (error == SSL_ERROR_WANT_WRITE) {
        wait = Direction::Write;
      } else if (error != SSL_ERROR_WANT_READ) {
        NoteFailure(error);
        return false;
      }
    }
    if (platform::WaitFor(socket_.Handle(), wait, deadline.Left()) != Readiness::Ready) {
      return false;
    }
  }
}

void CSecureSock::Shutdown() {
  const std::lock_guard lock(sessionMutex_);
  if (session_ && !peerClosed_) {
    const ErrorQueueScope errors;
    if (SSL_shutdown(session_.get()) == 0) {
      platform::ShutdownSend(socket_.Handle());
      SSL_shutdown(session_.get());
    }
  }
  session_.reset();
  context_.reset();
  readAhead_.Release();
}

void CSecureSock::NoteFailure(int error) {
  if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) peerClosed_ = true;
}

IoCount CSecureSock::Send(ByteView data, Milliseconds timeout) {
  if (!socket_) return 0;
  if (!tls_) return SendAll(socket_.Handle(), data, timeout);
  return session_ ? SendAllTls(data, timeout) : 0;
}

IoCount CSecureSock::Recv(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
  if (!socket_) return 0;
  if (!tls_) return RecvAll(socket_.Handle(), buffer, flag, timeout);
  return session_ ? RecvAllTls(buffer, flag, timeout) : 0;
}

IoCount CSecureSock::ReceiveSome(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
  return tls_ ? RecvSomeTls(buffer, flag, timeout)
              : RecvSome(socket_.Handle(), buffer, flag, timeout);
}

IoCount CSecureSock::WriteTls(ByteView data) {
  if (!session_) return kIoFailed;
  if (data.empty()) return 0;
  const std::lock_guard lock(sessionMutex_);
  const ErrorQueueScope errors;
  const int written = SSL_write(session_.get(), data.data(), ChunkSize(data.size()));
  if (written > 0) return written;
  const int error = SSL_get_error(session_.get(), written);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
  NoteFailure(error);
  return kIoFailed;
}

IoCount CSecureSock::SendAllTls(ByteView data, Milliseconds timeout) {
  const Deadline deadline(timeout);
  size_t written = 0;
  for (;;) {
    const IoCount count = WriteTls(data.subspan(written));
    if (count < 0) return kIoFailed;
    written += static_cast<size_t>(count);
    if (written == data.size() || deadline.Passed()) break;
    std::this_thread::sleep_for(std::min(kTlsWritePause, deadline.Left()));
  }
  return static_cast<IoCount>(written);
}

CSecureSock::TlsRead CSecureSock::ReadTls() {
  const std::span<uint8_t> space =
      readAhead_.Space().first(std::min(kTlsReadSize, readAhead_.Space().size()));
  if (space.empty()) return {};
  const std::lock_guard lock(sessionMutex_);
  const ErrorQueueScope errors;
  const int count = SSL_read(session_.get(), space.data(), ChunkSize(space.size()));
  if (count > 0) {
    readAhead_.Filled(static_cast<size_t>(count));
    return {count};
  }
  const int error = SSL_get_error(session_.get(), count);
  if (error == SSL_ERROR_WANT_READ) return {0, Direction::Read};
  if (error == SSL_ERROR_WANT_WRITE) return {0, Direction::Write};
  NoteFailure(error);
  return {kIoFailed};
}

IoCount CSecureSock::FillReadAhead(const Deadline& deadline) {
  // OpenSSL may hold decrypted bytes that the socket no longer shows, so it is asked first.
  for (;;) {
    const TlsRead read = ReadTls();
    if (read.count != 0 || readAhead_.Space().empty() || deadline.Passed()) return read.count;
    switch (platform::WaitFor(socket_.Handle(), read.wait, deadline.Left())) {
      case Readiness::Failed: return kIoFailed;
      case Readiness::TimedOut: return 0;
      case Readiness::Ready: break;
    }
  }
}

IoCount CSecureSock::ReadAhead(std::span<uint8_t> buffer, RecvFlag flag) {
  if (!readAhead_.Allocated()) return readAhead_.Allocate() ? 0 : kIoFailed;
  return static_cast<IoCount>(readAhead_.Serve(buffer, flag));
}

IoCount CSecureSock::RecvSomeTls(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
  if (!socket_ || !session_ || ReadAhead({}, flag) < 0) return kIoFailed;
  if (buffer.empty()) return 0;
  const size_t unread = readAhead_.Unread().size();
  if (unread == 0) {
    const IoCount count = FillReadAhead(Deadline(timeout));
    if (count <= 0) return count;
  } else if (unread < buffer.size()) {
    // Tops up with what can be had at once; an error shows at the next read.
    FillReadAhead(Deadline(0ms));
  }
  return static_cast<IoCount>(readAhead_.Serve(buffer, flag));
}

IoCount CSecureSock::RecvAllTls(std::span<uint8_t> buffer, RecvFlag flag, Milliseconds timeout) {
  const bool peek = flag == RecvFlag::Peek;
  if (!socket_ || !session_ || (peek && buffer.size() > kLongestTlsPeek)) return kIoFailed;
  if (ReadAhead({}, flag) < 0) return kIoFailed;
  const Deadline deadline(timeout);
  if (peek) {
    while (readAhead_.Unread().size() < buffer.size()) {
      const IoCount count = FillReadAhead(deadline);
      if (count < 0) return kIoFailed;
      if (count == 0) break;
    }
    return static_cast<IoCount>(readAhead_.Serve(buffer, flag));
  }
  size_t gathered = readAhead_.Serve(buffer, flag);
  while (gathered < buffer.size()) {
    const IoCount count = FillReadAhead(deadline);
    if (count < 0) return kIoFailed;
    if (count == 0) break;
    gathered += readAhead_.Serve(buffer.subspan(gathered), flag);
  }
  return static_cast<IoCount>(gathered);
}

}  // namespace corvana
