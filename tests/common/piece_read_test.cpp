// Large regular files are read in pieces at once. The bytes must be those of one read
// from the start, whatever order the pieces run in and also when the file shrinks or
// grows between the size being taken and the pieces being read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_helpers.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// Over the size from which files are read in pieces, and not a whole number of pieces.
std::string Content(size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; text.size() < size; ++i) text += "user" + std::to_string(i) + "@x.test\r\n";
  text.resize(size);
  return text;
}

struct PieceCase {
  const char* name;
  bool reverse;        // run the pieces last to first
  bool threads;        // run them on threads of their own
  long long resizeTo;  // change the file to this size before any piece runs; -1: keep
};

class PieceReadTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceReadTest, GivesTheBytesOfOneReadFromTheStart) {
  const PieceCase& c = GetParam();
  TempDir dir;
  const std::string original = Content((size_t{21} << 20) + 123);
  const std::string path = dir.Write("big.txt", original);
  std::string expected = original;
  if (c.resizeTo >= 0) {
    expected = c.resizeTo <= static_cast<long long>(original.size())
                   ? original.substr(0, static_cast<size_t>(c.resizeTo))
                   : original + Content(static_cast<size_t>(c.resizeTo) - original.size());
  }
  size_t calls = 0;
  const ParallelTasks parallel = [&](size_t n, const std::function<void(size_t)>& task) {
    ++calls;
    if (c.resizeTo >= 0) {
      if (c.resizeTo <= static_cast<long long>(original.size())) {
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.resizeTo));
      } else {
        std::ofstream(path, std::ios::binary | std::ios::app) << expected.substr(original.size());
      }
    }
    if (c.threads) {
      std::vector<std::thread> running;
      for (size_t i = 0; i < n; ++i) running.emplace_back(task, i);
      for (std::thread& t : running) t.join();
      return;
    }
    for (size_t k = 0; k < n; ++k) task(c.reverse ? n - 1 - k : k);
  };
  ByteBuffer buffer;
  ASSERT_EQ(ReadWholeFile(path, buffer, {}, parallel), ReadStatus::kOk);
  EXPECT_EQ(calls, 1u);
  ASSERT_EQ(buffer.size, expected.size());
  EXPECT_TRUE(std::string_view(buffer.data.get(), buffer.size) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceReadTest,
    ::testing::Values(PieceCase{"InOrder", false, false, -1},
                      PieceCase{"Reversed", true, false, -1},
                      PieceCase{"OnThreads", false, true, -1},
                      PieceCase{"ShrunkInsideAPiece", true, false, (10ll << 20) + 5},
                      PieceCase{"ShrunkToAPieceBorder", false, true, 8ll << 20},
                      PieceCase{"Emptied", false, false, 0},
                      PieceCase{"Grown", true, false, (23ll << 20) + 7}),
    [](const ::testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

TEST(PieceReadTest, SmallFilesAreReadInOne) {
  TempDir dir;
  const std::string path = dir.Write("small.txt", "a@x\r\nb@x\r\n");
  bool used = false;
  const ParallelTasks parallel = [&](size_t, const std::function<void(size_t)>&) { used = true; };
  ByteBuffer buffer;
  ASSERT_EQ(ReadWholeFile(path, buffer, {}, parallel), ReadStatus::kOk);
  EXPECT_FALSE(used);
  EXPECT_EQ(std::string(buffer.data.get(), buffer.size), "a@x\r\nb@x\r\n");
}

}  // namespace
}  // namespace tolvarix
