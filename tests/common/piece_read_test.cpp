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
#include <utility>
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
class Runner final : public IndexedTasks {
 public:
  Runner(const PieceCase& c, std::string path, const std::string& original, size_t changeAt)
      : c_(c), path_(std::move(path)), original_(original), changeAt_(changeAt) {}

  void ForEach(size_t n, const std::function<void(size_t)>& task) override {
    if (++calls == changeAt_ && c_.resizeTo >= 0) {
      if (static_cast<size_t>(c_.resizeTo) <= original_.size()) {
        std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(c_.resizeTo));
      } else {
        std::ofstream(path_, std::ios::binary | std::ios::app)
            << Expected(original_, c_).substr(original_.size());
      }
    }
    if (c_.threads) {
      std::vector<std::thread> running;
      for (size_t i = 0; i < n; ++i) running.emplace_back(task, i);
      for (std::thread& t : running) t.join();
      return;
    }
    for (size_t k = 0; k < n; ++k) task(c_.reverse ? n - 1 - k : k);
  }

  size_t calls = 0;

 private:
  const PieceCase& c_;
  std::string path_;
  const std::string& original_;
  size_t changeAt_;
};

class PieceReadTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceReadTest, GivesTheBytesOfOneReadFromTheStart) {
  const PieceCase& c = GetParam();
  TempDir dir;
  const std::string original = Content((size_t{21} << 20) + 123);
  const std::string path = dir.Write("big.txt", original);
  const std::string expected = Expected(original, c);
  Runner pieces(c, path, original, 1);
  ByteBuffer buffer;
  ASSERT_EQ(ReadWholeFile(path, buffer, {}, &pieces), ReadStatus::kOk);
  EXPECT_EQ(pieces.calls, 1u);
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
  Runner pieces(c, path, original, 2);
  ChunkReader reader(size_t{4} << 20, 3, &pieces);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  reader.Start(fd);
  std::string read;
  while (reader.Fill()) {
    read.append(*reader.Buffer());
    reader.Consume();
  }
  EXPECT_FALSE(reader.Failed());
  EXPECT_GE(pieces.calls, 2u);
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
  Runner pieces(inOrder, path, original, 0);
  ChunkReader reader(size_t{4} << 20, 3, &pieces);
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
  EXPECT_GE(pieces.calls, 2u);
  EXPECT_TRUE(read == original.substr(static_cast<size_t>(start)));
}

TEST(PieceReadTest, SmallFilesAreReadInOne) {
  TempDir dir;
  const std::string path = dir.Write("small.txt", "a@x\r\nb@x\r\n");
  const PieceCase inOrder{"InOrder", false, false, -1};
  const std::string original;
  Runner pieces(inOrder, path, original, 0);
  ByteBuffer buffer;
  ASSERT_EQ(ReadWholeFile(path, buffer, {}, &pieces), ReadStatus::kOk);
  EXPECT_EQ(pieces.calls, 0u);
  EXPECT_EQ(std::string(buffer.data.get(), buffer.size), "a@x\r\nb@x\r\n");
}

}  // namespace
}  // namespace tolvarix
