#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/threads/clock.h"

namespace corvana::test {

// A program that the test runs beside itself, with its standard output on a pipe.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Kill(); }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Standard error goes to the file; standard input is empty.
  bool Start(const std::vector<std::string>& arguments, const std::string& errorFile);
  // The next line of its standard output; none when none came within the limit.
  std::optional<std::string> ReadLine(Milliseconds limit);
  // Ends it at once and waits for it.
  void Kill();
  // Waits for its end; its exit status, or none when a signal ended it.
  std::optional<int> Wait();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Runs the program to its end with standard output and error in the files; its exit status.
std::optional<int> RunProgram(const std::vector<std::string>& arguments,
                              const std::string& outputFile, const std::string& errorFile);

std::string ReadFile(const std::string& path);

}  // namespace corvana::test
