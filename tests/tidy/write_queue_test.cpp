#include "common/write_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/task_group.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

// Writes the files of `out`, their pieces interleaved, some copied into the
// queue's buffers and some handed over; returns what each file must hold.
std::vector<std::string> WriteInterleaved(std::deque<StreamedFile>& out,
                                          const testing::TempDir& dir) {
  std::vector<std::string> expected(out.size());
  for (size_t f = 0; f < out.size(); ++f) out[f].Open(dir.Path("f" + std::to_string(f)));
  for (int i = 0; i < 3000; ++i) {
    const size_t f = static_cast<size_t>(i / 4 * 7 % 13) % out.size();  // runs of four
    const std::string piece = std::to_string(i) + std::string(static_cast<size_t>(i % 50), '.');
    expected[f] += piece;
    if (i % 3 == 0) {
      auto held = std::make_shared<std::string>(piece);
      out[f].SubmitHeld(*held, held);
    } else {
      WriteBuffer& buffer = out[f].Acquire();
      buffer.Append(piece.data(), piece.size());
      out[f].Submit(buffer);
    }
  }
  return expected;
}

TEST(WriteQueueTest, FilesWrittenSideBySideKeepTheirOrder) {
  testing::TempDir dir;
  TaskGroup pool(4);
  WriteQueue queue(64, 3, pool, 4);
  std::deque<StreamedFile> out;
  for (int f = 0; f < 12; ++f) out.emplace_back(queue, nullptr);
  const std::vector<std::string> expected = WriteInterleaved(out, dir);
  for (size_t f = 0; f < out.size(); ++f) {
    ASSERT_TRUE(out[f].Commit());
    EXPECT_EQ(testing::TempDir::Read(dir.Path("f" + std::to_string(f))), expected[f]) << f;
  }
  pool.Wait();
}

TEST(WriteQueueTest, TasksThatStartLateOrAfterTheQueueFindNothingLeft) {
  // Tasks that never start while the queue lives: waiting for a buffer and the commit
  // do the writing, and the tasks run harmlessly once it is gone.
  testing::TempDir dir;
  // A group with no worker threads runs its tasks only when it is waited for.
  TaskGroup late(0);
  std::vector<std::string> expected;
  {
    WriteQueue queue(64, 2, late, 3);
    std::deque<StreamedFile> out;
    for (int f = 0; f < 5; ++f) out.emplace_back(queue, nullptr);
    expected = WriteInterleaved(out, dir);
    for (StreamedFile& file : out) ASSERT_TRUE(file.Commit());
  }
  late.Wait();
  for (size_t f = 0; f < expected.size(); ++f) {
    EXPECT_EQ(testing::TempDir::Read(dir.Path("f" + std::to_string(f))), expected[f]) << f;
  }
}

}  // namespace
}  // namespace tolvarix
