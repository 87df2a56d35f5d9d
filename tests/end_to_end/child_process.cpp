/*
 * Runs other programs for the tests in two ways: a child that keeps running while its standard
 * output is read line by line through a pipe, or a program run to its end with its output in
 * files. Both spawn and reap through the same two helpers. A ChildProcess keeps the process id,
 * the pipe's read end and the text not yet handed out between calls, with -1 for no process or no
 * pipe.
 */
#include "end_to_end/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "support/wait.h"

namespace corvana::test {
namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until the
// spawn. The closing null marks the end of the list.
std::vector<char*> Argv(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Spawns with the standard streams as given; -1 leaves one to /dev/null.
pid_t Spawn(const std::vector<std::string>& arguments, int output, const std::string& outputFile,
            const std::string& errorFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A descriptor of 0 or more becomes the child's standard output; a negative one sends it to
  // outputFile.
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  std::vector<char*> argv = Argv(arguments);
  // posix_spawn returns its error instead of setting errno, and does not search PATH, so the first
  // argument must be a path.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::optional<int> WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  // A child ended by a signal has no exit code and gives nullopt.
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& errorFile) {
  Kill();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  pid_ = Spawn(arguments, pipeEnds[1], {}, errorFile);
  // While the parent held this write end, the read end would never report the end of output after
  // the child exits.
  close(pipeEnds[1]);
  output_ = pipeEnds[0];
  pending_.clear();
  return pid_ > 0;
}

// The limit covers the whole line, not each read. If "ab\ncd" arrives, this returns "ab" and keeps
// "cd" for the next call; an unfinished line also stays kept on a time-out.
std::optional<std::string> ChildProcess::ReadLine(Milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pending_.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    // A negative time-out would make poll wait forever, so the remaining time is checked first.
    if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(count));
  }
  const size_t end = pending_.find('\n');
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

void ChildProcess::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaps the child so that no zombie is left.
    WaitFor(pid_);
    pid_ = -1;
  }
  if (output_ >= 0) close(output_);
  output_ = -1;
}

// Leaves the pipe open, so output written before the exit can still be read.
std::optional<int> ChildProcess::Wait() {
  if (pid_ <= 0) return std::nullopt;
  const std::optional<int> status = WaitFor(pid_);
  pid_ = -1;
  return status;
}

std::optional<int> RunProgram(const std::vector<std::string>& arguments,
                              const std::string& outputFile, const std::string& errorFile) {
  const pid_t pid = Spawn(arguments, -1, outputFile, errorFile);
  if (pid <= 0) return std::nullopt;
  return WaitFor(pid);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace corvana::test
