#include "foundation/net/socket.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace corvana {
namespace {

using test::ConnectPair;
using test::LoopbackListener;
using test::Since;
using test::Text;

using SteadyClock = std::chrono::steady_clock;

constexpr Milliseconds kShort = 300ms;
// Time-outs may end late on a busy machine, never early.
constexpr Milliseconds kSlack = 2s;

void Send(const Socket& socket, std::string_view text) {
  ASSERT_EQ(SendAll(socket.Handle(), AsBytes(text), test::kPatience), std::ssize(text));
}

// What started then ended at the short time-out, or a little later on a busy machine.
void ExpectEndedAtTimeOut(SteadyClock::time_point start) {
  EXPECT_GE(Since(start), kShort - 10ms);
  EXPECT_LT(Since(start), kShort + kSlack);
}

// A client connection and the server's end of it.
class ConnectedSocket : public testing::Test {
 protected:
  void SetUp() override {
    pair_ = ConnectPair(listener_);
    ASSERT_TRUE(pair_.server);
  }

  LoopbackListener listener_;
  test::LoopbackPair pair_;
  Socket& client_ = pair_.client;
  Socket& server_ = pair_.server;
};

TEST(Socket, ResolvesDottedAddressesWithoutLookingThemUp) {
  const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
      {"127.0.0.1", 0x0100007F},  // network byte order on a little-endian machine
      {"10.1.2.3", 0x0302010A},
      {"localhost", 0x0100007F},
      {"255.255.255.255", std::nullopt},
      {"", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1..2.3", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {std::string_view("local\0host", 10), std::nullopt},
  };
  for (const auto& [host, expected] : cases) {
    EXPECT_EQ(ResolveHost(host), expected) << host;
  }
  EXPECT_TRUE(IsNumericHost(""));
  EXPECT_TRUE(IsNumericHost("1.2.3.4"));
  EXPECT_FALSE(IsNumericHost("1.2.3.a"));
  EXPECT_FALSE(IsNumericHost(" 1.2.3.4"));
}

TEST(Socket, RefusesWhatCannotBeConnectedToAtOnce) {
  LoopbackListener listener;
  const std::pair<std::string_view, uint16_t> cases[] = {
      {"127.0.0.1", 0},
      {"127.0.0.1", 65535},
      {"255.255.255.255", listener.Port()},
      {"", listener.Port()},
  };
  for (const auto& [host, port] : cases) {
    const auto start = SteadyClock::now();
    EXPECT_FALSE(TcpConnect(host, port, 5s)) << host << ':' << port;
    EXPECT_LT(Since(start), 1s);
  }
  EXPECT_FALSE(listener.Accept(0ms));
  EXPECT_FALSE(TcpConnectAsync("127.0.0.1", 65535).socket);
}

TEST(Socket, ConnectsAndFailsOnAClosedPort) {
  LoopbackListener listener;
  const ConnectStart start = TcpConnectAsync("127.0.0.1", listener.Port());
  ASSERT_TRUE(start.socket);
  EXPECT_TRUE(!start.pending || WaitConnected(start.socket.Handle(), test::kPatience));
  EXPECT_TRUE(listener.Accept());

  uint16_t closedPort = 0;
  {
    const LoopbackListener gone;
    closedPort = gone.Port();
  }
  EXPECT_FALSE(TcpConnect("127.0.0.1", closedPort, test::kPatience));
}

TEST(Socket, AConnectThatIsNotAnsweredEndsAtItsTimeOut) {
  // A backlog of 0 holds one connection; the system drops the handshakes of the next ones.
  LoopbackListener listener(0);
  std::vector<Socket> queued;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const auto start = SteadyClock::now();
    Socket socket = TcpConnect("127.0.0.1", listener.Port(), kShort);
    if (!socket) {
      EXPECT_LT(Since(start), kShort + kSlack);
      break;
    }
    queued.push_back(std::move(socket));
  }
  EXPECT_LT(queued.size(), 4u);
}

TEST(Socket, AStopEndsTheWaitForAnUnansweredConnect) {
  LoopbackListener listener(0);
  std::vector<Socket> queued;
  // Fills the backlog, so that the next connect is left unanswered.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Socket socket = TcpConnect("127.0.0.1", listener.Port(), kShort);
    if (!socket) break;
    queued.push_back(std::move(socket));
  }
  std::atomic<bool> stop = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(kShort);
    stop = true;
  });
  const auto start = SteadyClock::now();
  EXPECT_FALSE(TcpConnect("127.0.0.1", listener.Port(), 30s, &stop));
  EXPECT_LT(Since(start), kShort + kStopSlice + kSlack);
  stopper.join();
}

TEST_F(ConnectedSocket, ReceiveSomeTellsSilenceFromAClosedPeer) {
  uint8_t buffer[16];

  auto start = SteadyClock::now();
  EXPECT_EQ(RecvSome(client_.Handle(), buffer, RecvFlag::None, kShort), 0);
  EXPECT_GE(Since(start), kShort - 10ms);

  Send(server_, "abc");
  EXPECT_EQ(RecvSome(client_.Handle(), buffer, RecvFlag::Peek, kShort), 3);
  const IoCount count = RecvSome(client_.Handle(), buffer, RecvFlag::None, kShort);
  EXPECT_EQ(Text(buffer, count), "abc");

  server_.Reset();
  start = SteadyClock::now();
  EXPECT_EQ(RecvSome(client_.Handle(), buffer, RecvFlag::None, 5s), kIoFailed);
  EXPECT_LT(Since(start), 1s);
  EXPECT_EQ(RecvAll(client_.Handle(), buffer, RecvFlag::None, 5s), kIoFailed);
}

TEST_F(ConnectedSocket, ReceiveAllReturnsWhatCameWhenTheTimeOutEnds) {
  Send(server_, std::string(60, 'x'));
  uint8_t buffer[100];
  const auto start = SteadyClock::now();
  EXPECT_EQ(RecvAll(client_.Handle(), buffer, RecvFlag::None, kShort), 60);
  ExpectEndedAtTimeOut(start);
}

TEST_F(ConnectedSocket, ReceiveAllGathersPiecesAndAPeekKeepsTheirOrder) {
  for (const RecvFlag flag : {RecvFlag::Peek, RecvFlag::None}) {
    auto sender = std::async(std::launch::async, [this] {
      Send(server_, "abcd");
      std::this_thread::sleep_for(100ms);
      Send(server_, "efgh");
    });
    uint8_t buffer[8] = {};
    // A time-out below 0 stands for an hour, not for none.
    const IoCount count = RecvAll(client_.Handle(), buffer, flag, Milliseconds(-1));
    sender.get();
    EXPECT_EQ(Text(buffer, count), "abcdefgh");
  }
  // The peek left the first eight; the read took them; the second round's are next.
  uint8_t rest[8];
  EXPECT_EQ(Text(rest, RecvAll(client_.Handle(), rest, RecvFlag::None, kShort)), "abcdefgh");
}

TEST_F(ConnectedSocket, SendAllStopsAtTheTimeOutWhenThePeerDoesNotRead) {
  const std::vector<uint8_t> data(64 << 20, 'x');
  const auto start = SteadyClock::now();
  const IoCount sent = SendAll(client_.Handle(), data, kShort);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, std::ssize(data));
  ExpectEndedAtTimeOut(start);
}

TEST_F(ConnectedSocket, SendingToAPeerThatHasGoneFailsWithoutASignal) {
  server_.Reset();
  const std::vector<uint8_t> data(1 << 16, 'x');
  IoCount result = 0;
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = SendAll(client_.Handle(), data, kShort);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(result, kIoFailed);
}

TEST(Socket, WorksWithManySocketsOpen) {
  // Beyond 1,023 descriptors a wait that used bit masks would fail or overrun.
  constexpr int kOpen = 1100;
  std::vector<Socket> held;
  for (int i = 0; i < kOpen; ++i) {
    held.push_back(platform::OpenTcpSocket());
    ASSERT_TRUE(held.back()) << i;
  }
  LoopbackListener listener;
  auto [client, server] = ConnectPair(listener);
  ASSERT_TRUE(server);
  Send(server, "late");
  uint8_t buffer[4];
  EXPECT_EQ(Text(buffer, RecvAll(client.Handle(), buffer, RecvFlag::None, 5s)), "late");
}

}  // namespace
}  // namespace corvana
