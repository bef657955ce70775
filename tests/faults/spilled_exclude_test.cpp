// Exclusion by address files larger than the memory budget: the output, the removed file
// and the report are those of the exclusion in memory, byte for byte; a source read from
// a pipe is read the same twice; a full temporary disk replaces nothing and leaves nothing.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/operation_context.h"
#include "fault_fixture.h"
#include "tidy/ops/spilled_exclude.h"

namespace tolvarix::testing {
namespace {

// Spellings of mailboxes in many letter cases, some not ASCII, some with blanks around
// them (one mailbox by form, apart by line); every `step`th of `count`.
std::vector<std::string> Spellings(size_t count, size_t step, size_t from, size_t kinds) {
  const std::vector<std::string> bases = {"anna@example.com",  "bo-b@x.org",     "ärger@müller.de",
                                          "Zoë@exämple.cn",    "张伟@例子.中国", " o'neil@x.ie",
                                          "\xEF\xBC\xA1@b.de", "lee@BÜCHER.de"};
  std::vector<std::string> out;
  for (size_t n = 0; n < count; ++n) {
    const size_t i = from + n * step;
    std::string e = bases[(i * 5 + i / 7) % bases.size()] + std::to_string(i % kinds);
    for (size_t c = 0; c < e.size(); ++c) {
      if (((i >> (c % 5)) & 1) && e[c] >= 'a' && e[c] <= 'z') e[c] = static_cast<char>(e[c] - 32);
    }
    out.push_back(e);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

class SpilledExcludeTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(spill); }

  // The run's output, removed file and report, with the budget (none: in memory).
  struct Outputs {
    std::string out, removed, report;
  };
  Outputs Run(std::vector<std::string> args, const char* locale, const char* memory,
              std::optional<std::string> input = std::nullopt) {
    if (memory) args.insert(args.end(), {"--memory", memory, "--temporary-directory", spill});
    args.insert(args.end(), {"--removed", dir.Path("removed.txt"), "-o", dir.Path("out.txt")});
    ChildLimits limits;
    limits.env = {{"LC_ALL", locale}};
    limits.input = std::move(input);
    const ChildResult r = RunCli(args, limits);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(spill)) << *FolderNames(spill).begin();
    return {TempDir::Read(dir.Path("out.txt")), TempDir::Read(dir.Path("removed.txt")), r.out};
  }

  // The inputs of an exclusion by `files` under `memory`, as the command line makes them.
  bool Spills(const std::vector<std::string>& files, size_t memory) {
    OperationContext context;
    FrameInputs inputs(context);
    inputs.memoryBudget = memory;
    ExclusionRules rules;
    rules.addressFiles = files;
    return ExclusionSpills(inputs, rules);
  }

  TempDir dir;
  const std::string spill = dir.Path("spill");
};

// Same bytes as in memory, in both locales and both match modes, for lists of case
// variants with CR LF, LF and lone CR line ends, two address files (the removed file names
// the first that holds each entry), alone and beside a domain rule, and for short entries, whose
// buckets outgrow the first estimate and are shared out again.
TEST_F(SpilledExcludeTest, SameBytesAsInMemory) {
  const std::string list = dir.Write(
      "list.txt", "\xEF\xBB\xBF" + Joined(Spellings(9000, 3, 1, 4001), "\r\n") + "tail@q.com\r" +
                      Joined(Spellings(3000, 5, 2, 4001), "\n") + "last@x.org");
  const std::string first = dir.Write("first.txt", Joined(Spellings(2500, 7, 0, 4001), "\n"));
  const std::string second = dir.Write("second.txt", Joined(Spellings(2500, 11, 2, 4001), "\r\n"));
  const std::string domains = dir.Write("domains.txt", "x.ie\n");
  // Read in one piece: the rules' digests start no worker threads, whose library state the
  // leak checker would count.
  const std::string small = dir.Write("small.txt", Joined(Spellings(2400, 3, 1, 4001), "\r\n"));
  // Three letters or digits a line: each costs the buckets' tables more than its bytes say.
  auto three = [](size_t i, bool upper) {
    std::string text;
    for (int k = 0; k < 3; ++k, i /= 36) {
      const auto d = static_cast<char>(i % 36);
      text += d < 10 ? static_cast<char>('0' + d) : static_cast<char>((upper ? 'A' : 'a') + d - 10);
    }
    return text;
  };
  std::vector<std::string> shortLines, shortExclusions;
  for (size_t i = 0; i < 8000; ++i) shortLines.push_back(three(i * 5 % 46656, i % 3 == 0));
  for (size_t i = 0; i < 20000; ++i) shortExclusions.push_back(three(i * 2 % 46656, i % 2 == 0));
  const std::string shortList = dir.Write("short.txt", Joined(shortLines, "\r\n"));
  const std::string shortFile = dir.Write("short-ex.txt", Joined(shortExclusions, "\n"));
  ASSERT_TRUE(Spills({first, second}, 64 << 10));
  ASSERT_TRUE(Spills({shortFile}, 64 << 10));

  const std::vector<std::vector<std::string>> runs = {
      {"exclude", "--exclude", first, "--exclude", second, list},
      {"exclude", "--exclude", first, "--exclude", second, "--exclude-domains", domains, small},
      {"exclude", "--exclude", shortFile, shortList},
  };
  for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8"}) {
    for (const char* match : {"exact", "mailbox"}) {
      for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(std::string(locale) + " " + match + " " + run.back());
        std::vector<std::string> args = run;
        args.insert(args.begin() + 1, {"--match", match});
        const Outputs inMemory = Run(args, locale, nullptr);
        const Outputs spilled = Run(args, locale, "64K");
        EXPECT_FALSE(inMemory.removed.empty());
        EXPECT_TRUE(spilled.out == inMemory.out) << "the outputs differ";
        EXPECT_TRUE(spilled.removed == inMemory.removed) << "the removed files differ";
        EXPECT_EQ(spilled.report, inMemory.report);
      }
    }
  }
}

// Standard input is read once: what the second reading needs is copied as it comes, with
// what the reading makes of a second UTF-8 signature, a NUL and the file's own line ends.
TEST_F(SpilledExcludeTest, StandardInputIsReadTheSameTwice) {
  const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF" + Joined(Spellings(4000, 3, 1, 997), "\r") +
                           "cut@x.org" + std::string(1, '\0') + "after@x.org\r\n";
  const std::string exclusions = dir.Write("ex.txt", Joined(Spellings(3000, 7, 0, 997), "\n"));
  const std::string other = dir.Write("list.txt", Joined(Spellings(500, 2, 0, 997), "\r\n"));
  ASSERT_TRUE(Spills({exclusions}, 64 << 10));
  for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::vector<std::string> args = {"exclude", "--exclude", exclusions, other, "-"};
    const Outputs inMemory = Run(args, locale, nullptr, text);
    const Outputs spilled = Run(args, locale, "64K", text);
    EXPECT_FALSE(inMemory.removed.empty());
    EXPECT_TRUE(spilled.out == inMemory.out) << "the outputs differ";
    EXPECT_TRUE(spilled.removed == inMemory.removed) << "the removed files differ";
    EXPECT_EQ(spilled.report, inMemory.report);
  }
}

// A full temporary disk names the spill folder and the reason, replaces neither output
// and leaves nothing, whether it fills with the exclusions' buckets or the list's.
TEST_F(SpilledExcludeTest, FullTemporaryDiskReplacesNothing) {
  const std::string list = dir.Write("list.txt", AddressLines(60000));
  const std::string big = dir.Write("big.txt", AddressLines(60000, "example.org"));
  const std::string small = dir.Write("small.txt", AddressLines(3000, "example.org"));
  const std::string out = dir.Write("out.txt", "old\r\n");
  const std::string removed = dir.Write("removed.txt", "old removed\r\n");
  const std::string disk = dir.Path("disk");
  std::filesystem::create_directory(disk);
  for (const std::string& exclusions : {big, small}) {
    SCOPED_TRACE(exclusions);
    const ChildResult r = RunProgram(
        "/usr/bin/unshare",
        {"-m", "/bin/sh", "-c",
         "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77; exec \"$0\" exclude --memory 64K "
         "--temporary-directory \"$1\" --exclude \"$4\" --removed \"$5\" -o \"$2\" \"$3\"",
         TOLVARIX_CLI_PATH, disk, out, list, exclusions, removed});
    if (r.exitCode == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(disk + "/tolvarix-sort-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was replaced"), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(out), "old\r\n");
    EXPECT_EQ(TempDir::Read(removed), "old removed\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(disk));
    EXPECT_FALSE(HasTempFile(dir.Root()));
  }
}

}  // namespace
}  // namespace tolvarix::testing
