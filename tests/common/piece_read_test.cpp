// Large regular files are read in pieces at once, whole or a chunk at a time. The bytes
// must be those of one read from the start, whatever order the pieces run in and also
// when the file shrinks or grows between the size being taken and the pieces being read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/chunk_reader.h"
#include "common/file_reading.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// Address lines cut to exactly `size` bytes.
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
  long long resizeTo;  // the size the file is changed to during the read; -1: kept
};

// The file's bytes once `c` has changed it.
std::string Expected(const std::string& original, const PieceCase& c) {
  if (c.resizeTo < 0) return original;
  const auto size = static_cast<size_t>(c.resizeTo);
  return size <= original.size() ? original.substr(0, size)
                                 : original + Content(size - original.size());
}

// Runs the pieces as `c` says; at its `changeAt`th call, first changes the file at `path`.
ParallelTasks Runner(const PieceCase& c, const std::string& path, const std::string& original,
                     size_t changeAt, size_t& calls) {
  return
      [&c, path, &original, changeAt, &calls](size_t n, const std::function<void(size_t)>& task) {
        if (++calls == changeAt && c.resizeTo >= 0) {
          if (static_cast<size_t>(c.resizeTo) <= original.size()) {
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.resizeTo));
          } else {
            std::ofstream(path, std::ios::binary | std::ios::app)
                << Expected(original, c).substr(original.size());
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
}

class PieceReadTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceReadTest, GivesTheBytesOfOneReadFromTheStart) {
  const PieceCase& c = GetParam();
  TempDir dir;
  const std::string original = Content((size_t{21} << 20) + 123);
  const std::string path = dir.Write("big.txt", original);
  const std::string expected = Expected(original, c);
  size_t calls = 0;
  const ParallelTasks parallel = Runner(c, path, original, 1, calls);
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
    [](const ::testing::TestParamInfo<PieceCase>& row) { return row.param.name; });

// The same cases for a chunked read: 4 MiB chunks of a 9 MiB file, the change coming just
// before the second chunk's pieces are read.
class ChunkPieceReadTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ChunkPieceReadTest, GivesTheBytesOfOneReadFromTheStart) {
  const PieceCase& c = GetParam();
  TempDir dir;
  const std::string original = Content((size_t{9} << 20) + 77);
  const std::string path = dir.Write("big.txt", original);
  const std::string expected = Expected(original, c);
  size_t calls = 0;
  const ParallelTasks parallel = Runner(c, path, original, 2, calls);
  ChunkReader reader(size_t{4} << 20, 3, parallel);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  reader.Start(fd);
  std::string read;
  while (reader.Fill()) {
    read.append(*reader.Buffer());
    reader.Consume();
  }
  EXPECT_FALSE(reader.Failed());
  EXPECT_GE(calls, 2u);
  ASSERT_EQ(read.size(), expected.size());
  EXPECT_TRUE(read == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkPieceReadTest,
    ::testing::Values(PieceCase{"InOrder", false, false, -1},
                      PieceCase{"Reversed", true, false, -1},
                      PieceCase{"OnThreads", false, true, -1},
                      PieceCase{"ShrunkInsideAPiece", true, false, (5ll << 20) + 5},
                      PieceCase{"ShrunkToTheFirstChunk", false, true, 4ll << 20},
                      PieceCase{"Grown", true, false, (13ll << 20) + 7}),
    [](const ::testing::TestParamInfo<PieceCase>& row) { return row.param.name; });

TEST(ChunkPieceReadTest, StartsWhereTheDescriptorStands) {
  TempDir dir;
  const std::string original = Content((size_t{9} << 20) + 77);
  const std::string path = dir.Write("big.txt", original);
  const PieceCase inOrder{"InOrder", false, false, -1};
  size_t calls = 0;
  ChunkReader reader(size_t{4} << 20, 3, Runner(inOrder, path, original, 0, calls));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const off_t start = (off_t{1} << 20) + 3;
  ASSERT_EQ(::lseek(fd, start, SEEK_SET), start);
  reader.Start(fd);
  std::string read;
  while (reader.Fill()) {
    read.append(*reader.Buffer());
    reader.Consume();
  }
  EXPECT_GE(calls, 2u);
  EXPECT_TRUE(read == original.substr(static_cast<size_t>(start)));
}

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
