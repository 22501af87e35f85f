/*
 * Runs the built server executable as a child whose stderr arrives on a pipe, and reads that pipe
 * on demand. ReadUntil, ReadToEnd and UrlAfter all loop over ReadSome, which polls up to a
 * deadline and appends each chunk to output_, so text read by one call stays visible to the next.
 * Wait reaps the child without blocking past its timeout and records the result in exited_ and
 * status_. Signal and the destructor check exited_, so a reaped pid is never signalled.
 */
#include "server_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Not declared by the headers included here. The child inherits this process's environment through
// it.
extern char** environ;

namespace quillet::test {

ServerProcess::ServerProcess(std::vector<std::string> args, std::vector<std::string> launcher) {
  args.insert(args.begin(), QUILLET_SERVER_EXE);
  // The launcher words come first, then the executable path, then the caller's arguments.
  args.insert(args.begin(), launcher.begin(), launcher.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Without a pipe the process is not started and pid_ stays -1.
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stderr becomes the pipe's write end, and the child drops the read end. The parent
  // closes its write end below, so read sees end of stream once the child exits.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  err_ = fds[0];
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_ >= 0) close(err_);
}

bool ServerProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
  if (err_ < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  if (left <= 0) return false;
  pollfd p{err_, POLLIN, 0};
  // poll waits only the milliseconds left, so repeated calls share one overall deadline.
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[512];
  const ssize_t n = read(err_, buffer, sizeof buffer);
  // Zero means the child closed stderr. The descriptor is closed so later calls return at once.
  if (n <= 0) {
    close(err_);
    err_ = -1;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string ServerProcess::ReadUntil(const std::string& marker, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(marker) == std::string::npos && ReadSome(deadline)) {
  }
  return output_;
}

std::string ServerProcess::ReadToEnd(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ReadSome(deadline)) {
  }
  return output_;
}

std::string ServerProcess::UrlAfter(const std::string& label, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const std::size_t at = output_.find(" " + label + "=");
    if (at != std::string::npos) {
      // start skips the leading space, the label and '='. The value must end at a space or
      // newline, so a half-read line waits for more input.
      const std::size_t start = at + label.size() + 2;
      const std::size_t end = output_.find_first_of(" \n", start);
      if (end != std::string::npos) return output_.substr(start, end - start);
    }
  } while (ReadSome(deadline));
  return {};
}

void ServerProcess::Signal(int signal) const {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

int ServerProcess::Wait(int timeoutMs) {
  if (exited_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // For example, death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // A negative result covers a child that was never started. Zero means the child is still
    // running, so the loop polls again after 5 ms.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quillet::test
