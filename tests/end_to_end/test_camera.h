#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/child_process.h"
#include "support/loopback.h"
#include "support/temp_folder.h"

namespace corvana::test {

// The test camera, run by the test on a free port of loopback.
class TestCamera {
 public:
  // Options such as "--auth", "digest"; the port is the camera's to choose at the first start.
  explicit TestCamera(std::vector<std::string> options = {});

  // Starts it again on the port that it had, once it has run.
  bool Start();
  // Ends it without warning, as a camera that loses its power.
  void Kill() { process_.Kill(); }
  uint16_t Port() const { return port_; }
  // What it wrote on its standard error.
  std::string Errors() const { return ReadFile(errorFile_); }

 private:
  std::vector<std::string> options_;
  TempFolder folder_;  // outlives the process, which writes into it
  std::string errorFile_;
  uint16_t port_ = 0;
  ChildProcess process_;
};

// Passes TCP connections on to a port of loopback and counts them.
class CountingRelay {
 public:
  explicit CountingRelay(uint16_t target);
  ~CountingRelay();

  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  size_t Connections() const { return connections_; }

 private:
  void AcceptAll();
  void Pump(Socket client, Socket server);

  LoopbackListener listener_;
  const uint16_t target_;
  std::atomic<bool> stop_ = false;
  std::atomic<size_t> connections_ = 0;
  std::mutex mutex_;
  std::vector<std::thread> pumps_;  // under mutex_
  std::thread acceptor_;
};

}  // namespace corvana::test
