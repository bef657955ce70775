// The bytes a safe write leaves, whatever the sizes of its writes and cuts: large files go
// to the disk by another way than small ones, and the switch falls anywhere in a write.

#include "common/safe_file_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

constexpr size_t kMiB = size_t{1} << 20;

struct Step {
  enum Kind { kWrite, kTruncate, kSync } kind;
  size_t bytes;  // written, or the size cut to
};

Step W(size_t n) { return {Step::kWrite, n}; }
Step T(size_t n) { return {Step::kTruncate, n}; }
Step S() { return {Step::kSync, 0}; }

struct WriteCase {
  const char* name;
  std::vector<Step> steps;
};

std::vector<Step> OddWrites(size_t total, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> size(1, 300'000);
  std::vector<Step> steps;
  for (size_t done = 0; done < total;) {
    steps.push_back(W(size(random)));
    done += steps.back().bytes;
  }
  return steps;
}

// Runs `steps` through a writer of a target that exists (hard-linked when `link`), and
// checks the bytes it leaves and that no temporary file is left.
void CheckSteps(const std::vector<Step>& steps, bool link) {
  TempDir dir;
  const std::string path = dir.Write("out.txt", "previous\r\n");
  if (link) std::filesystem::create_hard_link(path, dir.Path("other.txt"));
  std::mt19937 random(11);
  std::string want;
  SafeFileWriter writer;
  ASSERT_TRUE(writer.Open(path)) << writer.Error();
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kWrite: {
        // Bytes that differ from place to place, so that one put in the wrong place shows.
        std::string bytes(step.bytes, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        ASSERT_TRUE(writer.Write(bytes)) << writer.Error();
        want += bytes;
        break;
      }
      case Step::kTruncate:
        ASSERT_TRUE(writer.Truncate(step.bytes)) << writer.Error();
        want.resize(step.bytes);
        break;
      case Step::kSync:
        ASSERT_TRUE(writer.Sync()) << writer.Error();
        break;
    }
  }
  EXPECT_EQ(TempDir::Read(path), "previous\r\n") << "replaced before the commit";
  ASSERT_TRUE(writer.Commit()) << writer.Error();
  const std::string got = TempDir::Read(path);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "first difference at " << [&] {
    size_t i = 0;
    while (i < got.size() && got[i] == want[i]) ++i;
    return i;
  }();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                          std::filesystem::directory_iterator()),
            link ? 2 : 1)
      << "a temporary file is left";
}

TEST(SafeFileWriterTest, AnyMixOfWriteSizesCutsAndSyncsLeavesExactlyTheBytesWritten) {
  const std::vector<WriteCase> cases = {
      {"small writes", std::vector<Step>(300, W(1000))},
      {"one large write", {W(21 * kMiB + 5)}},
      {"whole blocks", {W(4 * kMiB), W(4 * kMiB), W(4 * kMiB), W(4 * kMiB), W(4096)}},
      {"large writes at odd sizes", {W(3 * kMiB + 7), W(6 * kMiB + 1), W(5 * kMiB + 4093), W(1)}},
      {"many odd writes", OddWrites(20 * kMiB, 7)},
      {"cut in what is not written yet", {W(13 * kMiB + 11), T(12 * kMiB + 3), W(9 * kMiB + 1)}},
      {"cut back before the large part", {W(17 * kMiB + 9), T(5 * kMiB + 3), W(10 * kMiB + 5)}},
      {"cut to nothing", {W(11 * kMiB), T(0), W(9 * kMiB + 77), T(9 * kMiB), W(3)}},
      {"sync on a block boundary", {W(12 * kMiB), S(), W(6 * kMiB + 1), S(), W(2)}},
      {"sync part way through a block", {W(10 * kMiB + 100), S(), W(7 * kMiB), T(10 * kMiB)}},
  };
  // A hard-linked target is not replaced but copied into from the temporary file.
  std::vector<bool> linked = {false};
#ifndef _WIN32
  linked.push_back(true);
#endif
  for (const bool link : linked) {
    for (const WriteCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (link ? ", hard-linked target" : ""));
      CheckSteps(c.steps, link);
    }
  }
}

}  // namespace
}  // namespace tolvarix
