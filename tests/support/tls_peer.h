#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback.h"

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;
struct evp_pkey_st;

namespace corvana::test {

// A key with its certificate, made at run time, so that no key is ever stored.
struct TlsIdentity {
  struct CertificateFree {
    void operator()(x509_st* held) const;
  };
  struct KeyFree {
    void operator()(evp_pkey_st* held) const;
  };
  std::unique_ptr<x509_st, CertificateFree> certificate;
  std::unique_ptr<evp_pkey_st, KeyFree> key;
};

// A certificate authority of its own that signs server certificates for the TLS tests.
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& name);

  std::string CertificatePem() const;
  // Names are given as "DNS:localhost,IP:127.0.0.1".
  TlsIdentity IssueServer(const std::string& names) const;

 private:
  TlsIdentity own_;
};

// The server's end of one TLS connection, for a handler to talk through.
class TlsServerPeer {
 public:
  TlsServerPeer(ssl_st* session, SocketHandle socket, const std::atomic<bool>& stop)
      : session_(session), socket_(socket), stop_(stop) {}

  bool Write(std::string_view bytes);
  // Up to that many bytes; fewer when the client closed.
  std::string Read(size_t count);
  // Waits for the client's end: true when it closed the TLS session properly.
  bool ClientClosedCleanly();
  SocketHandle Socket() const { return socket_; }

 private:
  friend class TlsTestServer;

  // Runs the call until it stops asking the socket to wait.
  int Pump(const std::function<int()>& call);

  ssl_st* session_;
  SocketHandle socket_;
  const std::atomic<bool>& stop_;
};

// A TLS server on loopback that completes handshakes with its identity and hands each connection
// to the handler, on its own thread; the connection ends when the handler returns.
class TlsTestServer {
 public:
  using Handler = std::function<void(TlsServerPeer&)>;

  TlsTestServer(const TlsIdentity& identity, Handler handler);
  ~TlsTestServer();

  uint16_t Port() const { return listener_.Port(); }
  int Handshakes() const { return handshakes_; }

 private:
  struct ContextFree {
    void operator()(ssl_ctx_st* context) const;
  };

  void Serve();
  void ServeConnection(Socket connection);

  LoopbackListener listener_;
  std::unique_ptr<ssl_ctx_st, ContextFree> context_;
  Handler handler_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> handshakes_ = 0;
  std::thread thread_;
};

}  // namespace corvana::test
