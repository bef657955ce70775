#pragma once
// Runs tolvarix-cli as a child process with limits a test cannot set on itself: a file
// size limit (so writes fail part-way as on a full disk, also for root) and a timeout
// (so a read that blocks fails the test instead of hanging it). On Windows only the
// timeout, the input, the environment and the working folder apply.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarix::testing {

// Sanitizers need threads, address space and memory of their own (the leak check at
// exit starts a thread), so limits and memory bounds would measure them, not the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

struct ChildLimits {
#ifndef _WIN32
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes; SIGXFSZ is ignored
  bool defaultFileSizeSignal = false;   // leave SIGXFSZ at its default action (kill) instead
  std::optional<std::pair<uid_t, gid_t>> user;  // run as this user (the test runs as root)
#endif
  std::chrono::seconds timeout{180};  // generous: sanitizer builds on small machines are slow
  std::vector<std::pair<std::string, std::string>> env;  // set in the child only
  // Written to the child's standard input through a pipe, which is then closed; without
  // it standard input is /dev/null.
  std::optional<std::string> input;
  std::string workDir;  // the child's working folder; empty for the test's own
};

struct ChildResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;     // the signal that ended it, 0 otherwise
  bool timedOut = false;
  std::string out;
  std::string err;
  long peakKb = 0;  // the child's peak resident memory
};

}  // namespace tolvarix::testing

#ifdef _WIN32
namespace tolvarix::testing {

// child_process_windows.cpp, which the Windows test programs link.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const ChildLimits& limits = {});
// UTF-8 as UTF-16; a path named from the Unix side (as CMake names it under wine) on wine's
// drive for the Unix root, Z:.
std::wstring WideOfUtf8(std::string_view utf8);
std::wstring WindowsPathOf(std::string_view path);

}  // namespace tolvarix::testing
#else
namespace tolvarix::testing {

inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const ChildLimits& limits = {}) {
  ChildResult result;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return result;
  int inPipe[2] = {-1, -1};
  if (limits.input && ::pipe2(inPipe, O_CLOEXEC) != 0) return result;
  // A child that stops reading its input must fail its write, not kill the test.
  if (limits.input) ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (limits.input) {
      ::dup2(inPipe[0], STDIN_FILENO);
    } else {
      int devNull = ::open("/dev/null", O_RDONLY);
      if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    }
    for (const auto& [name, value] : limits.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!limits.workDir.empty() && ::chdir(limits.workDir.c_str()) != 0) ::_exit(126);
    if (limits.fileSizeLimit) {
      // Ignored, so that write() returns EFBIG instead of the signal killing the child.
      ::signal(SIGXFSZ, limits.defaultFileSizeSignal ? SIG_DFL : SIG_IGN);
      struct rlimit rl {
        *limits.fileSizeLimit, *limits.fileSizeLimit
      };
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (limits.user && (::setgroups(0, nullptr) != 0 || ::setgid(limits.user->second) != 0 ||
                        ::setuid(limits.user->first) != 0)) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (inPipe[0] >= 0) ::close(inPipe[0]);
  if (pid < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (inPipe[1] >= 0) ::close(inPipe[1]);
    return result;
  }
  if (inPipe[1] >= 0) ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  size_t inputWritten = 0;

  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (inPipe[1] >= 0 && inputWritten == limits.input->size()) {
      ::close(inPipe[1]);
      inPipe[1] = -1;
    }
    pollfd all[3] = {fds[0], fds[1], {inPipe[1], POLLOUT, 0}};
    int ready = ::poll(all, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    fds[0].revents = all[0].revents;
    fds[1].revents = all[1].revents;
    if (inPipe[1] >= 0 && (all[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(inPipe[1], limits.input->data() + inputWritten,
                            limits.input->size() - inputWritten);
      if (put > 0) {
        inputWritten += static_cast<size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        inputWritten = limits.input->size();  // the child closed its input
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  if (inPipe[1] >= 0) ::close(inPipe[1]);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peakKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tolvarix::testing
#endif

namespace tolvarix::testing {

// tolvarix-cli with `args`. A sanitizer report of the child fails the test, also when
// the child's exit status looks like the one expected.
inline ChildResult RunCli(const std::vector<std::string>& args, const ChildLimits& limits = {}) {
  ChildResult r = RunProgram(TOLVARIX_CLI_PATH, args, limits);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
  EXPECT_FALSE(r.timedOut) << "tolvarix-cli did not end within the timeout";
  return r;
}

}  // namespace tolvarix::testing
