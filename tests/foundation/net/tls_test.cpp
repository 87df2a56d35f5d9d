#include <gmock/gmock.h>

#include <future>
#include <numeric>
#include <thread>

#include <openssl/ssl.h>

#include "foundation/net/http_client.h"
#include "foundation/net/secure_sock.h"
#include "support/tls_peer.h"

namespace corvana {
namespace {

using test::Since;
using test::TestCertificateAuthority;
using test::Text;
using test::TlsServerPeer;
using test::TlsTestServer;

using SteadyClock = std::chrono::steady_clock;

constexpr Milliseconds kShort = 300ms;
constexpr Milliseconds kSlack = 2s;
constexpr char kServerNames[] = "DNS:localhost,IP:127.0.0.1";

// A client and the server that it trusts; the handler plays the server's part.
class TlsTest : public testing::Test {
 protected:
  void Serve(TlsTestServer::Handler handler, const std::string& names = kServerNames) {
    server_.emplace(authority_.IssueServer(names), std::move(handler));
  }

  // The server keeps its end open until the client closes.
  void ServeWrites(std::vector<std::string> writes) {
    Serve([writes = std::move(writes)](TlsServerPeer& peer) {
      for (const std::string& bytes : writes) {
        if (bytes.empty()) {
          std::this_thread::sleep_for(100ms);
        } else if (!peer.Write(bytes)) {
          return;
        }
      }
      peer.ClientClosedCleanly();
    });
  }

  bool Connect(CSecureSock& client, const std::string& host = "localhost",
               Milliseconds timeout = test::kPatience) {
    client.SetTls(true);
    client.SetTrust(TlsTrust::CaPem(authority_.CertificatePem()));
    return client.Connect(host, server_->Port(), timeout);
  }

  TestCertificateAuthority authority_{"Test authority"};
  std::optional<TlsTestServer> server_;
};

TEST_F(TlsTest, ATrustedServerConnectsByNameOrAddressAndMovesData) {
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    std::promise<bool> closedCleanly;
    Serve([&](TlsServerPeer& peer) {
      const std::string request = peer.Read(5);
      peer.Write(request + " back");
      closedCleanly.set_value(peer.ClientClosedCleanly());
    });
    CSecureSock client;
    ASSERT_TRUE(Connect(client, host)) << host;
    EXPECT_TRUE(client.HasTlsSession());
    EXPECT_EQ(client.Send(AsBytes("hello"), kShort), 5);
    uint8_t reply[10];
    EXPECT_EQ(Text(reply, client.Recv(reply, RecvFlag::None, test::kPatience)), "hello back");
    client.Close();
    EXPECT_FALSE(client);
    EXPECT_TRUE(closedCleanly.get_future().get());
    server_.reset();
  }
}

TEST_F(TlsTest, RefusesAnUntrustedCertificateOrAWrongName) {
  const TestCertificateAuthority stranger("Someone else");
  struct Case {
    const char* what;
    TlsTrust trust;
    std::string names;
    std::string host;
  };
  const Case cases[] = {
      {"the system's roots", TlsTrust::System(), kServerNames, "localhost"},
      {"another authority", TlsTrust::CaPem(stranger.CertificatePem()), kServerNames, "localhost"},
      {"another name", TlsTrust::CaPem(authority_.CertificatePem()), "DNS:camera.invalid",
       "localhost"},
      {"another address", TlsTrust::CaPem(authority_.CertificatePem()), "DNS:localhost,IP:10.0.0.1",
       "127.0.0.1"},
  };
  for (const Case& refused : cases) {
    Serve([](TlsServerPeer&) {}, refused.names);
    CSecureSock client;
    client.SetTls(true);
    client.SetTrust(refused.trust);
    EXPECT_FALSE(client.Connect(refused.host, server_->Port(), test::kPatience)) << refused.what;
    EXPECT_FALSE(client);
    EXPECT_FALSE(client.HasTlsSession());
    server_.reset();
  }
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
  EXPECT_FALSE(TlsTrust::CaPem("no certificate").ApplyTo(context.get()));
  EXPECT_FALSE(TlsTrust::CaFile("no such file").ApplyTo(context.get()));
}

TEST_F(TlsTest, TheHandshakeKeepsToTheConnectTimeOut) {
  const test::LoopbackListener silent;  // takes the connection, never answers it
  CSecureSock client;
  client.SetTls(true);
  const auto start = SteadyClock::now();
  EXPECT_FALSE(client.Connect("127.0.0.1", silent.Port(), kShort));
  EXPECT_GE(Since(start), kShort - 10ms);
  EXPECT_LT(Since(start), kShort + kSlack);
  EXPECT_FALSE(client);
}

TEST_F(TlsTest, APeekLeavesTheBytesForTheNextRead) {
  ServeWrites({"abcd", "", "efgh"});
  CSecureSock client;
  ASSERT_TRUE(Connect(client));
  uint8_t buffer[CSecureSock::kLongestTlsPeek + 1];
  // The second piece comes later, yet the peek shows the stream as it is.
  EXPECT_EQ(Text(buffer, client.RecvAllTls(std::span(buffer).first(8), RecvFlag::Peek, 5s)),
            "abcdefgh");
  EXPECT_EQ(Text(buffer, client.RecvSomeTls(std::span(buffer).first(4), RecvFlag::Peek, 5s)),
            "abcd");
  EXPECT_EQ(Text(buffer, client.RecvAllTls(std::span(buffer).first(4), RecvFlag::None, 5s)),
            "abcd");
  EXPECT_EQ(client.RecvAllTls(buffer, RecvFlag::Peek, 5s), kIoFailed);
  EXPECT_EQ(Text(buffer, client.Recv(std::span(buffer).first(4), RecvFlag::None, 5s)), "efgh");
  EXPECT_EQ(client.RecvSomeTls(buffer, RecvFlag::None, kShort), 0);
}

TEST_F(TlsTest, DecryptedBytesAreServedWithoutWaitingForTheSocket) {
  // The peeks fill the read-ahead until the last record fits only in part; the rest of it stays
  // decrypted inside the session while the socket has nothing more to show.
  ServeWrites({std::string(100, 'a'), std::string(16384, 'b'), std::string(16384, 'c')});
  CSecureSock client;
  ASSERT_TRUE(Connect(client));
  std::this_thread::sleep_for(200ms);
  std::vector<uint8_t> buffer(40000);
  const auto start = SteadyClock::now();
  EXPECT_EQ(client.RecvSomeTls(std::span(buffer).first(1), RecvFlag::None, 5s), 1);
  EXPECT_GT(client.RecvSomeTls(std::span(buffer).first(200), RecvFlag::Peek, 5s), 99);
  EXPECT_GT(client.RecvSomeTls(buffer, RecvFlag::Peek, 5s), 16483);
  size_t received = 1;
  while (received < 100 + 2 * 16384) {
    const IoCount count = client.RecvSomeTls(buffer, RecvFlag::None, 5s);
    ASSERT_GT(count, 0) << received;
    received += static_cast<size_t>(count);
  }
  EXPECT_LT(Since(start), 4s);
}

TEST_F(TlsTest, MixedPeeksAndReadsGetEveryByteInOrder) {
  // Records of many sizes, read back by peeks and reads of other sizes. Once the server has sent
  // everything it falls silent, so a read that waited for the socket would take its whole
  // time-out.
  std::vector<std::string> writes;
  std::string sent;
  for (const size_t size : {100, 16384, 7000, 1, 16384, 16000, 300, 16384, 9999, 16384}) {
    std::string record(size, '\0');
    for (char& byte : record) byte = static_cast<char>('a' + sent.size() % 26), sent += byte;
    writes.push_back(record);
  }
  ServeWrites(writes);
  CSecureSock client;
  ASSERT_TRUE(Connect(client));

  std::string received;
  std::vector<uint8_t> buffer(40000);
  const size_t sizes[] = {1, 99, 200, 16384, 3, 20000, 5000, 16383, 7, 40000};
  const auto start = SteadyClock::now();
  for (size_t round = 0; received.size() < sent.size() && round < 1000; ++round) {
    const auto piece = std::span(buffer).first(sizes[round % std::size(sizes)]);
    const auto peekPiece = piece.first(std::min(piece.size(), CSecureSock::kLongestTlsPeek));
    const IoCount peeked = round % 2 ? client.RecvSomeTls(piece, RecvFlag::Peek, 5s)
                                     : client.RecvAllTls(peekPiece, RecvFlag::Peek, 0ms);
    const std::string peekedText = Text(piece, peeked);
    const IoCount count = client.RecvSomeTls(piece, RecvFlag::None, 5s);
    ASSERT_GT(count, 0);
    EXPECT_TRUE(Text(piece, count).starts_with(peekedText) ||
                peekedText.starts_with(Text(piece, count)));
    received += Text(piece, count);
  }
  EXPECT_EQ(received, sent);
  EXPECT_LT(Since(start), 4s);
}

TEST_F(TlsTest, OneThreadReadsWhileAnotherWrites) {
  constexpr size_t kTotal = 1 << 20;
  Serve([](TlsServerPeer& peer) {
    for (size_t echoed = 0; echoed < kTotal;) {
      const std::string bytes = peer.Read(std::min<size_t>(kTotal - echoed, 5000));
      if (bytes.empty() || !peer.Write(bytes)) return;
      echoed += bytes.size();
    }
    peer.ClientClosedCleanly();
  });
  CSecureSock client;
  ASSERT_TRUE(Connect(client));
  SecureSockView reader = client.View();
  std::string sent(kTotal, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 256);
  auto writer =
      std::async(std::launch::async, [&] { return client.Send(AsBytes(sent), test::kPatience); });
  std::vector<uint8_t> received(kTotal);
  EXPECT_EQ(reader.Recv(received, RecvFlag::None, test::kPatience), std::ssize(sent));
  EXPECT_EQ(writer.get(), std::ssize(sent));
  EXPECT_EQ(AsText(received), sent);
}

TEST_F(TlsTest, APeerThatDropsTheConnectionFailsReadsAndWritesWithoutASignal) {
  Serve([](TlsServerPeer&) {});  // ends without closing the session
  CSecureSock client;
  ASSERT_TRUE(Connect(client));
  uint8_t buffer[16];
  EXPECT_EQ(client.RecvSomeTls(buffer, RecvFlag::None, 5s), kIoFailed);
  EXPECT_TRUE(client.PeerClosed());
  const std::vector<uint8_t> data(1 << 16, 'x');
  IoCount result = 0;
  for (int i = 0; i < 100 && result >= 0; ++i) result = client.SendAllTls(data, kShort);
  EXPECT_EQ(result, kIoFailed);
}

TEST_F(TlsTest, WithoutAConnectionNothingMoves) {
  CSecureSock client;
  uint8_t buffer[4];
  EXPECT_EQ(client.Send(AsBytes("x"), kShort), 0);
  EXPECT_EQ(client.Recv(buffer, RecvFlag::None, kShort), 0);
  EXPECT_EQ(client.RecvSomeTls(buffer, RecvFlag::None, kShort), kIoFailed);
  EXPECT_EQ(client.RecvAllTls(buffer, RecvFlag::None, kShort), kIoFailed);
  EXPECT_EQ(client.WriteTls(AsBytes("x")), kIoFailed);
  EXPECT_FALSE(client.StartTls("localhost", kShort));
  EXPECT_FALSE(client.View());
  EXPECT_EQ(client.View().Send(AsBytes("x"), kShort), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(client.ReceiveSome(buffer, RecvFlag::None, 5s), kIoFailed);
  EXPECT_EQ(SecureSockView().ReceiveSome(buffer, RecvFlag::None, 5s), kIoFailed);
  EXPECT_LT(Since(start), 1s);
}

TEST_F(TlsTest, TheHttpReadersReadThroughTheSession) {
  ServeWrites({"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n4\r\nabcd\r\n",
               "5;name=value\r\nefghi\r\n0\r\n\r\n"});
  CSecureSock client;
  ASSERT_TRUE(Connect(client));
  SecureSockView view = client.View();
  const std::optional<HttpHeader> header = ReadHttpHeader(view);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->chunked);
  const std::optional<ByteVector> body = ReadChunkedBody(view);
  ASSERT_TRUE(body);
  EXPECT_EQ(AsText(*body), "abcdefghi");
}

}  // namespace
}  // namespace corvana
