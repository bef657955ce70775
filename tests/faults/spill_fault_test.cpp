// The sort beyond memory when things go wrong (a full temporary disk, a signal during the
// merge), and its order against `keys` piped through a stable C-locale sort.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/system_locale.h"
#include "common/temporary_files.h"
#include "fault_fixture.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/external_sort.h"

namespace tolvarix::testing {
namespace {

// Spellings of a few mailboxes in many cases, with hyphens and non-ASCII letters.
std::vector<std::string> Variants(size_t count) {
  const std::vector<std::string> bases = {"anna@example.com", "bo-b@x.org",     "ärger@müller.de",
                                          "Zoë@exämple.cn",   "张伟@例子.中国", "o'neil@x.ie"};
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string e = bases[(i * 5 + i / 7) % bases.size()] + std::to_string(i % 37);
    for (size_t c = 0; c < e.size(); ++c) {
      if (((i >> (c % 5)) & 1) && e[c] >= 'a' && e[c] <= 'z') e[c] = static_cast<char>(e[c] - 32);
    }
    out.push_back(e);
  }
  return out;
}

// Runs `body` in a child process (in its own mount namespace when `ownMounts`) and answers
// how it ended: its exit code, or minus the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  if (pid < 0) return -1000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void AddAll(ExternalSort& sort, const std::vector<std::string>& entries,
            const SystemLocale& locale) {
  std::string key;
  for (size_t i = 0; i < entries.size(); ++i) {
    key.clear();
    AppendCollatorKey(entries[i], KeyPart::kWhole, locale, key);
    sort.Add(key, entries[i], i);
  }
}

constexpr int kSkip = 77;

// A full temporary disk fails the sort with the reason and the spill folder's name, and
// leaves nothing behind. The disk is a small tmpfs mounted in a mount namespace of the
// child's own.
TEST(SpillFaultTest, FullDiskNamesTheFolderAndLeavesNothing) {
  TempDir dir;
  const std::string disk = dir.Path("disk");
  std::filesystem::create_directory(disk);
  const int code = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
      return kSkip;
    }
    TemporaryFiles temporaries;
    SpillSettings settings;
    settings.memoryBytes = 64 << 10;
    settings.temporaryDirectory = disk;
    settings.temporaries = &temporaries;
    int result = 1;  // no failure seen
    try {
      ExternalSort sort(settings);
      AddAll(sort, Variants(20000), SystemLocale::FromName("C.UTF-8"));
      sort.Finish([](const SortedEntry&) {});
    } catch (const SpillError& e) {
      const std::string what = e.what();
      result = e.Errno() != ENOSPC                                     ? 2
               : !what.starts_with(disk + "/tolvarix-sort-")           ? 3
               : what.find(std::strerror(ENOSPC)) == std::string::npos ? 4
                                                                       : 0;
    }
    if (result == 0 && !std::filesystem::is_empty(disk)) result = 5;
    return result;
  });
  if (code == kSkip) GTEST_SKIP() << "cannot mount a small tmpfs here";
  EXPECT_EQ(code, 0) << "1 no failure, 2 not ENOSPC, 3 folder not named, 4 no reason, 5 left";
  EXPECT_TRUE(std::filesystem::is_empty(disk));
}

// A signal during the merge removes the runs and the folder before the program ends by it.
TEST(SpillFaultTest, SignalDuringTheMergeLeavesNoTemporary) {
  TempDir dir;
  const std::string spill = dir.Path("spill");
  std::filesystem::create_directory(spill);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const int code = InChild([&] {
    ::close(report[0]);
    TemporaryFiles temporaries;
    temporaries.RemoveOnSignal();
    SpillSettings settings;
    settings.memoryBytes = 32 << 10;
    settings.temporaryDirectory = spill;
    settings.temporaries = &temporaries;
    ExternalSort sort(settings);
    AddAll(sort, Variants(5000), SystemLocale::FromName("C.UTF-8"));
    sort.Finish([&](const SortedEntry&) {
      // The runs are on disk and open: say where, then stop by the signal.
      const std::string folder = sort.FolderPath() + "\n";
      [[maybe_unused]] ssize_t n = ::write(report[1], folder.data(), folder.size());
      ::kill(::getpid(), SIGTERM);
      for (;;) ::pause();
    });
    return 1;
  });
  ::close(report[1]);
  char buffer[4096];
  const ssize_t got = ::read(report[0], buffer, sizeof buffer);
  ::close(report[0]);
  EXPECT_EQ(code, -SIGTERM);
  ASSERT_GT(got, 0);
  EXPECT_TRUE(std::string(buffer, static_cast<size_t>(got)).starts_with(spill + "/tolvarix-sort-"));
  EXPECT_TRUE(std::filesystem::is_empty(spill)) << *FolderNames(spill).begin();
}

// A process holding a spill folder, stopped in the middle of its sort: it says the
// folder's path on `report` once its runs are written, then waits for a signal.
pid_t HoldSpillFolder(const std::string& directory, int report[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(report[0]);
  TemporaryFiles temporaries;
  SpillSettings settings;
  settings.memoryBytes = 32 << 10;
  settings.temporaryDirectory = directory;
  settings.temporaries = &temporaries;
  ExternalSort sort(settings);
  AddAll(sort, Variants(3000), SystemLocale::FromName("C.UTF-8"));
  const std::string folder = sort.FolderPath() + "\n";
  [[maybe_unused]] ssize_t n = ::write(report[1], folder.data(), folder.size());
  for (;;) ::pause();
}

std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A spill folder left by a run killed outright is removed by the next run that spills
// there; a live run's folder, and a folder not yet locked, are left as they are.
TEST(SpillFaultTest, NextRunRemovesTheFolderOfAKilledRunOnly) {
  TempDir dir;
  const std::string spill = dir.Path("spill");
  std::filesystem::create_directory(spill);
  std::string folders[2];
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pids[i] = HoldSpillFolder(spill, report);
    ::close(report[1]);
    folders[i] = ReadLine(report[0]);
    ::close(report[0]);
    ASSERT_TRUE(folders[i].starts_with(spill + "/tolvarix-sort-")) << folders[i];
  }
  const std::string& killed = folders[0];
  const std::string& live = folders[1];
  ::kill(pids[0], SIGKILL);
  ::waitpid(pids[0], nullptr, 0);
  ASSERT_GT(FolderNames(killed).size(), 1u) << "the killed run left its runs";
  const std::string making = spill + "/tolvarix-sort-making";
  std::filesystem::create_directory(making);

  const std::string list = dir.Write("list.txt", AddressLines(20000));
  const ChildResult r = RunCli({"scramble", "-q", "--memory", "64K", "--temporary-directory", spill,
                                "-o", dir.Path("out.txt"), list});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::set<std::string> left = FolderNames(spill);
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_GT(FolderNames(live).size(), 1u) << "the live run's files are kept";
  EXPECT_TRUE(std::filesystem::exists(making));
  EXPECT_EQ(left.size(), 2u);

  ::kill(pids[1], SIGKILL);
  ::waitpid(pids[1], nullptr, 0);
  std::filesystem::remove(making);
  EXPECT_EQ(RunCli({"scramble", "-q", "--memory", "64K", "--temporary-directory", spill, "-o",
                    dir.Path("out.txt"), list})
                .exitCode,
            0);
  EXPECT_TRUE(std::filesystem::is_empty(spill));
}

// The program stopped by a signal while it merges (its output blocked on a full pipe,
// the runs open) removes the runs, the folder and the output's temporary file.
TEST(SpillFaultTest, SignalsDuringTheMergeOfTheProgramLeaveNothing) {
  TempDir dir;
  // More than the output's buffers hold, so that the merge waits on the pipe.
  const std::string list = dir.Write("list.txt", AddressLines(800000));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(sig));
    const std::string spill = dir.Path("spill");
    std::filesystem::create_directories(spill);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(TOLVARIX_CLI_PATH, TOLVARIX_CLI_PATH, "scramble", "-q", "--memory", "4M",
              "--temporary-directory", spill.c_str(), list.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The first output comes from the merge; the rest waits on the pipe, unread.
    char c = 0;
    ASSERT_EQ(::read(out[0], &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(FolderNames(spill).size(), 1u) << "the spill folder is there while merging";
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(std::filesystem::is_empty(spill));
    EXPECT_FALSE(HasTempFile(dir.Root()));
  }
}

// The spilled order is, byte for byte, `keys` through `LC_ALL=C sort -s` on the key field
// with the keys cut off, in both locales.
TEST(SpillFaultTest, SpilledOrderIsKeysThroughAStableSort) {
  TempDir dir;
  std::string text;
  const std::vector<std::string> entries = Variants(8000);
  for (const std::string& e : entries) text += e + "\n";
  const std::string list = dir.Write("list.txt", text);
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(name);
    const std::string keys = dir.Path("list.keys");
    ChildLimits limits;
    limits.env = {{"LC_ALL", name}};
    const ChildResult made = RunCli({"keys", "-q", "-o", keys, list}, limits);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ChildResult sorted = RunProgram(
        "/bin/sh", {"-c", "LC_ALL=C sort -s -t\"$(printf '\\t')\" -k1,1 \"$0\" | cut -f2-", keys});
    ASSERT_EQ(sorted.exitCode, 0) << sorted.err;

    TemporaryFiles temporaries;
    SpillSettings settings;
    settings.memoryBytes = 48 << 10;
    settings.temporaryDirectory = dir.Root().string();
    settings.temporaries = &temporaries;
    ExternalSort sort(settings);
    AddAll(sort, entries, SystemLocale::FromName(name));
    std::string spilled;
    sort.Finish([&](const SortedEntry& e) {
      spilled.append(e.entry);
      spilled += "\r\n";
    });
    EXPECT_GT(sort.Stats().runs, 10u);
    EXPECT_TRUE(spilled == sorted.out) << "the orders differ";
  }
}

// The operations beyond a budget forced small: scramble and dedupe as `keys` through a
// stable sort says (dedupe the first of each class, --removed naming it), group with the
// classes of the in-memory sort and each class in list order.
TEST(SpillFaultTest, OperationsBeyondTheBudgetKeepTheOrderRule) {
  TempDir dir;
  std::string text;
  const std::vector<std::string> entries = Variants(6000);
  for (const std::string& e : entries) text += e + "\n";
  const std::string list = dir.Write("list.txt", text);
  const std::string keys = dir.Path("list.keys");
  ASSERT_EQ(RunCli({"keys", "-q", "-o", keys, list}).exitCode, 0);
  auto through = [&](const std::string& filter) {
    const ChildResult r = RunProgram(
        "/bin/sh", {"-c", "LC_ALL=C sort -s -t\"$(printf '\\t')\" -k1,1 \"$0\" | " + filter, keys});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  };
  const std::string out = dir.Path("out.txt");
  const std::string removed = dir.Path("removed.txt");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-q", "--memory", "64K", "--temporary-directory", dir.Path("spill"),
                             "-o", out, list});
    std::filesystem::create_directory(dir.Path("spill"));
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("spill")));
    return TempDir::Read(out);
  };
  EXPECT_TRUE(run({"scramble"}) == through("cut -f2-"));
  EXPECT_TRUE(run({"dedupe", "--removed", removed}) ==
              through("awk -F '\\t' '!seen[$1]++' | cut -f2-"));
  // Each dropped entry in list order, with the first of its class.
  std::map<std::string, std::string> firstOf;
  std::string wantRemoved;
  std::istringstream lines(TempDir::Read(keys));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string entry = line.substr(tab + 1, line.size() - tab - 2);
    const auto [it, first] = firstOf.emplace(key, entry);
    if (!first) wantRemoved += entry + "\tduplicate\t" + it->second + "\r\n";
  }
  EXPECT_TRUE(TempDir::Read(removed) == wantRemoved);

  // group: the classes of the sort in memory, in its order, each in list order.
  ASSERT_EQ(RunCli({"group", "-q", "-o", out, list}).exitCode, 0);
  auto domainOf = [](std::string e) {
    e = e.substr(e.find('@') + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
  };
  std::vector<std::string> classes;
  std::istringstream grouped(TempDir::Read(out));
  for (std::string line; std::getline(grouped, line);) {
    line.pop_back();
    if (classes.empty() || classes.back() != domainOf(line)) classes.push_back(domainOf(line));
  }
  std::string wantGroup;
  for (const std::string& domain : classes) {
    for (const std::string& e : entries) {
      if (domainOf(e) == domain) wantGroup += e + "\r\n";
    }
  }
  EXPECT_TRUE(run({"group"}) == wantGroup);
}

// A list that comes through a pipe (standard input or a named one) is sorted as the same
// list in a file is: beyond a budget it cannot fit, it spills; within one, it keeps the
// sort in memory and its order.
TEST(SpillFaultTest, APipeIsSortedAsTheSameListInAFile) {
  TempDir dir;
  std::string text;
  for (const std::string& e : Variants(6000)) text += e + "\n";
  const std::string list = dir.Write("list.txt", text);
  const std::string spill = dir.Path("spill");
  std::filesystem::create_directory(spill);
  const std::string out = dir.Path("out.txt");
  const std::string removed = dir.Path("removed.txt");
  struct Case {
    std::vector<std::string> op;
    const char* budget;
  };
  std::map<std::string, std::string> byFile;
  for (const Case& c : {Case{{"scramble"}, "64K"}, Case{{"scramble"}, "1G"},
                        Case{{"dedupe", "--removed", removed}, "64K"}, Case{{"group"}, "64K"}}) {
    SCOPED_TRACE(c.op[0] + " " + c.budget);
    std::vector<std::string> args = c.op;
    args.insert(args.end(),
                {"-q", "--memory", c.budget, "--temporary-directory", spill, "-o", out});
    std::vector<std::string> fromFile = args;
    fromFile.push_back(list);
    ASSERT_EQ(RunCli(fromFile).exitCode, 0);
    const std::string want = TempDir::Read(out) + TempDir::Read(removed);
    byFile[c.op[0] + c.budget] = want;

    ChildLimits piped;
    piped.input = text;
    const ChildResult fromStdin = RunCli(args, piped);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_TRUE(TempDir::Read(out) + TempDir::Read(removed) == want) << "standard input";

    // The writer goes in the background once the pipe is made; the program reads it.
    std::string command = "mkfifo \"$1.fifo\" || exit 1; cat \"$1\" >\"$1.fifo\" & exec \"$0\"";
    for (size_t i = 0; i < args.size(); ++i) command += " \"${" + std::to_string(i + 2) + "}\"";
    command += " \"$1.fifo\"";
    std::filesystem::remove(list + ".fifo");
    std::vector<std::string> shellArgs = {"-c", command, TOLVARIX_CLI_PATH, list};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    const ChildResult fromFifo = RunProgram("/bin/sh", shellArgs);
    EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.err;
    EXPECT_TRUE(TempDir::Read(out) + TempDir::Read(removed) == want) << "named pipe";
    EXPECT_TRUE(std::filesystem::is_empty(spill));
  }
  // The list is one whose order in memory and beyond it differ.
  EXPECT_NE(byFile["scramble64K"], byFile["scramble1G"]);
}

// From the command line: a full temporary disk names the spill folder and the reason,
// replaces nothing and leaves nothing; a size sort -S would refuse is refused.
TEST(SpillFaultTest, CommandLineFullDiskAndBadSizes) {
  TempDir dir;
  const std::string list = dir.Write("list.txt", AddressLines(40000));
  const std::string out = dir.Write("out.txt", "old\r\n");
  const std::string disk = dir.Path("disk");
  std::filesystem::create_directory(disk);
  const ChildResult r = RunProgram(
      "/usr/bin/unshare",
      {"-m", "/bin/sh", "-c",
       "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77; exec \"$0\" scramble --memory 64K "
       "--temporary-directory \"$1\" -o \"$2\" \"$3\"",
       TOLVARIX_CLI_PATH, disk, out, list});
  if (r.exitCode == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(disk + "/tolvarix-sort-"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was replaced"), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(out), "old\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(disk));
  EXPECT_FALSE(HasTempFile(dir.Root()));

  for (const char* size : {"12MB", "0", "1.5G", "101%"}) {
    const ChildResult bad = RunCli({"dedupe", "--memory", size, list});
    EXPECT_EQ(bad.exitCode, 2) << size;
    EXPECT_NE(bad.err.find("--memory"), std::string::npos) << bad.err;
  }
}

}  // namespace
}  // namespace tolvarix::testing
