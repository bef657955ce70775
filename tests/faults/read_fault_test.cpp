// A source whose read fails part way (a failing disk, a network file system gone away):
// with --skip-unreadable it is dropped whole, nothing of it kept, and named with the line
// where it failed; without, nothing is replaced. No file system here fails a read on
// demand, so tolvarix-cli runs with a preloaded library that fails the reads of one file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildLimits;
using testing::ChildResult;
using testing::RunCli;
using testing::TempDir;

// Past the first 4 MiB chunk, so the failed source has lines handed on before it fails.
constexpr size_t kFailAfter = 5'000'000;

std::vector<std::string> Lines(std::string_view text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t at = text.find(end);
    lines.emplace_back(text.substr(0, at));
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + end.size());
  }
  return lines;
}

// The 1-based line that holds byte `offset` of `text`.
size_t LineAt(std::string_view text, size_t offset) {
  return static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
}

struct Case {
  const char* name;
  std::vector<std::string> options;  // after the operation's name
  // What the output holds of one source's lines; null when it is the lines themselves.
  std::function<std::vector<std::string>(std::vector<std::string>)> keep;
  bool ordered;  // the output keeps the sources' order
  bool removed;  // --removed may be given
  bool split;    // numbered pieces instead of one output file
};

std::vector<std::string> Without(std::vector<std::string> lines, std::string_view part) {
  std::erase_if(lines, [&](const std::string& l) { return l.find(part) != std::string::npos; });
  return lines;
}

class ReadFaultTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (testing::kSanitizedBuild) {
      GTEST_SKIP() << "the sanitizer runtime must come first among preloaded libraries";
    }
    // Each ends with its first address in capitals, which dedupe drops.
    one_ = testing::AddressLines(1000, "one.test") + "USER100000@ONE.TEST\n";
    // A duplicate in the first lines of the failed source, for dedupe's removed file.
    two_ = "user100000@two.test\n" + testing::AddressLines(300'000, "two.test");
    three_ = testing::AddressLines(1000, "three.test") + "USER100000@THREE.TEST\n";
    sources_ = {dir_.Write("one.txt", one_), dir_.Write("two.txt", two_),
                dir_.Write("three.txt", three_)};
    // One address of each source is excluded (the first of the failed one among them).
    exclusions_ = dir_.Write("exclude.txt",
                             "user100500@one.test\nuser100000@two.test\nuser100500@three.test\n");
    std::filesystem::create_directory(dir_.Path("out"));
    out_ = dir_.Path("out/out.txt");
    removed_ = dir_.Path("out/removed.txt");
  }

  std::vector<std::string> Args(const Case& c, bool skip, bool removed) const {
    std::vector<std::string> args{c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (std::string& a : args) {
      if (a == "EXCLUDE") a = exclusions_;
    }
    if (skip) args.push_back("--skip-unreadable");
    if (removed) args.insert(args.end(), {"--removed", removed_});
    args.insert(args.end(), {"-o", out_});
    args.insert(args.end(), sources_.begin(), sources_.end());
    return args;
  }

  ChildResult Run(const std::vector<std::string>& args) const {
    ChildLimits limits;
    limits.env = {{"LD_PRELOAD", TOLVARIX_READ_FAULT_SHIM},
                  {"TOLVARIX_TEST_FAIL_READ", "/two.txt"},
                  {"TOLVARIX_TEST_FAIL_AFTER", std::to_string(kFailAfter)}};
    return RunCli(args, limits);
  }

  // Every output line: the one file, or the pieces in the order of their names.
  std::vector<std::string> OutputLines(const Case& c) const {
    std::vector<std::string> lines;
    for (const std::string& name : testing::FolderNames(dir_.Path("out"))) {
      if (name == "removed.txt" || (!c.split && name != "out.txt")) continue;
      for (std::string& l : Lines(TempDir::Read(dir_.Path("out/" + name)), "\r\n")) {
        lines.push_back(std::move(l));
      }
    }
    return lines;
  }

  TempDir dir_;
  std::string one_, two_, three_;
  std::vector<std::string> sources_;
  std::string exclusions_, out_, removed_;
};

TEST_P(ReadFaultTest, SkippedSourceThatFailsPartWayIsDroppedWhole) {
  const Case& c = GetParam();
  for (const bool removed : {false, true}) {
    if (removed && !c.removed) continue;
    SCOPED_TRACE(removed ? "with --removed" : "without --removed");
    const ChildResult r = Run(Args(c, true, removed));
    EXPECT_EQ(r.exitCode, 0) << r.err;

    std::vector<std::string> want;
    for (const std::string* text : {&one_, &three_}) {
      std::vector<std::string> lines = Lines(*text);
      if (c.keep) lines = c.keep(std::move(lines));
      want.insert(want.end(), lines.begin(), lines.end());
    }
    std::vector<std::string> got = OutputLines(c);
    if (!c.ordered) {
      // Sorted, and dedupe keeps either letter case of a duplicate.
      for (std::vector<std::string>* lines : {&want, &got}) {
        for (std::string& l : *lines) {
          std::transform(l.begin(), l.end(), l.begin(),
                         [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        }
        std::sort(lines->begin(), lines->end());
      }
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the output holds other lines than those of sources 1 and 3";

    // Named with the line where it failed: not past the failing byte, nor before the
    // lines already handed on from the first chunk.
    const std::string named = "skipped source '" + sources_[1] + "', which failed at line ";
    const size_t at = r.err.find(named);
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t line = std::stoul(r.err.substr(at + named.size()));
    EXPECT_GE(line, LineAt(two_, size_t{4} << 20)) << r.err;
    EXPECT_LE(line, LineAt(two_, kFailAfter)) << r.err;
    EXPECT_NE(r.err.find(": Input/output error; nothing of it is kept"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("one.txt"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("three.txt"), std::string::npos) << r.err;

    if (removed) {
      const std::string listed = TempDir::Read(removed_);
      EXPECT_EQ(listed.find("two.test"), std::string::npos)
          << "the removed file lists lines of the dropped source:\n"
          << listed.substr(0, 400);
      EXPECT_NE(listed.find("one.test"), std::string::npos) << listed.substr(0, 400);
      EXPECT_NE(listed.find("three.test"), std::string::npos) << listed.substr(0, 400);
    }
    EXPECT_FALSE(testing::HasTempFile(dir_.Path("out")));
    for (const std::string& name : testing::FolderNames(dir_.Path("out"))) {
      std::filesystem::remove(dir_.Path("out/" + name));
    }
  }
}

TEST_P(ReadFaultTest, FailureWithoutSkipReplacesNothing) {
  const Case& c = GetParam();
  const std::string before = "old@before.test\r\n";
  dir_.Write("out/out.txt", before);
  if (c.removed) dir_.Write("out/removed.txt", before);
  const ChildResult r = Run(Args(c, false, c.removed));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("'" + sources_[1] + "'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
  std::set<std::string> names{"out.txt"};
  if (c.removed) names.insert("removed.txt");
  EXPECT_EQ(testing::FolderNames(dir_.Path("out")), names) << "a piece or temporary is left";
  EXPECT_EQ(TempDir::Read(out_), before);
  if (c.removed) {
    EXPECT_EQ(TempDir::Read(removed_), before);
  }
}

// check counts the refused entries by reason: none of the dropped source's are counted.
TEST(ReadFaultCheckTest, DroppedSourceIsNotInTheCounts) {
  if (testing::kSanitizedBuild) GTEST_SKIP() << "the sanitizer runtime must come first";
  TempDir dir;
  std::string two;
  for (size_t i = 0; i < 700'000; ++i) two += "bare" + std::to_string(i) + "\n";
  const std::vector<std::string> args{"check",
                                      "--skip-unreadable",
                                      "-o",
                                      dir.Path("out.txt"),
                                      dir.Write("one.txt", "a@one.test\nbare\n"),
                                      dir.Write("two.txt", two),
                                      dir.Write("three.txt", "b@three.test\nbare \n")};
  ChildLimits limits;
  limits.env = {{"LD_PRELOAD", TOLVARIX_READ_FAULT_SHIM},
                {"TOLVARIX_TEST_FAIL_READ", "/two.txt"},
                {"TOLVARIX_TEST_FAIL_AFTER", std::to_string(kFailAfter)}};
  const ChildResult r = RunCli(args, limits);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("2 refused: blank-around 1, no-at 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), "a@one.test\r\nb@three.test\r\n");
}

std::vector<std::string> Suffixed(std::vector<std::string> lines) {
  for (std::string& l : lines) l += "x";
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReadFaultTest,
    ::testing::Values(
        Case{"merge", {}, nullptr, true, false, false},
        Case{"append", {"--suffix", "x"}, Suffixed, true, false, false},
        Case{"delete",
             {"--keywords", "user10001"},
             [](std::vector<std::string> l) { return Without(std::move(l), "user10001"); },
             true,
             true,
             false},
        Case{"exclude",
             {"--exclude", "EXCLUDE"},
             [](std::vector<std::string> l) { return Without(std::move(l), "user100500"); },
             true,
             true,
             false},
        Case{"split", {"--size", "700"}, nullptr, true, false, true},
        Case{"dedupe",
             {},
             [](std::vector<std::string> l) { return Without(std::move(l), "USER"); },
             false,
             true,
             false},
        Case{"group", {}, nullptr, false, false, false}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tolvarix
