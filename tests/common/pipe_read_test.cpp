// Whole-file reads of pipes and named pipes, as the command line allows them: read to
// their end, also when the writer is slow, and never waiting for a writer that is not
// there. Without the permission they stay refused, as the window has it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/file_reading.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

std::string Text(const ByteBuffer& buffer) { return std::string(buffer.data.get(), buffer.size); }

// Writes `text` in pieces with pauses, so the reader has to wait for the rest.
void WriteSlowly(int fd, const std::string& text) {
  const size_t piece = text.size() / 3 + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t n = std::min(piece, text.size() - at);
    ASSERT_EQ(::write(fd, text.data() + at, n), static_cast<ssize_t>(n));
  }
  ::close(fd);
}

std::string Big() {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "user" + std::to_string(i) + "@x\n";
  return text;
}

TEST(PipeReadTest, NamedPipeWithoutWriterIsEmptyAtOnce) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ByteBuffer buffer;
  EXPECT_EQ(ReadWholeFile(fifo, buffer, {.pipes = true}), ReadStatus::kOk);
  EXPECT_EQ(buffer.size, 0u);
  EXPECT_EQ(ReadWholeFile(fifo, buffer), ReadStatus::kNotRegular);
}

TEST(PipeReadTest, NamedPipeIsReadToTheEndOfItsWriter) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = Big();
  for (bool dataFirst : {false, true}) {
    SCOPED_TRACE(dataFirst ? "data waiting" : "writer silent at first");
    // A reader of our own lets the writer open without waiting and keeps its writes from
    // failing before the read has begun; it never reads.
    int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(keeper, 0);
    int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    if (dataFirst) {
      ASSERT_EQ(::write(writer, "first@x\n", 8), 8);
    }
    std::thread slow(WriteSlowly, writer, text);
    ByteBuffer buffer;
    EXPECT_EQ(ReadWholeFile(fifo, buffer, {.pipes = true}), ReadStatus::kOk);
    slow.join();
    ::close(keeper);
    EXPECT_TRUE(Text(buffer) == (dataFirst ? "first@x\n" + text : text)) << buffer.size;
  }
}

TEST(PipeReadTest, AnonymousPipeByItsProcPathAndByDescriptor) {
  const std::string text = Big();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread slow(WriteSlowly, ends[1], text);
  ByteBuffer buffer;
  EXPECT_EQ(ReadWholeFile("/proc/self/fd/" + std::to_string(ends[0]), buffer, {.pipes = true}),
            ReadStatus::kOk);
  slow.join();
  EXPECT_TRUE(Text(buffer) == text) << buffer.size;
  ::close(ends[0]);

  ASSERT_EQ(::pipe(ends), 0);
  std::thread again(WriteSlowly, ends[1], text);
  EXPECT_EQ(ReadWholeDescriptor(ends[0], buffer), ReadStatus::kOk);
  again.join();
  EXPECT_TRUE(Text(buffer) == text) << buffer.size;
  ::close(ends[0]);
}

TEST(PipeReadTest, DescriptorOfAFileReadsFromWhereItStands) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "skip\nkeep@x\n");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  ByteBuffer buffer;
  EXPECT_EQ(ReadWholeDescriptor(fd, buffer), ReadStatus::kOk);
  EXPECT_EQ(Text(buffer), "keep@x\n");
  ::close(fd);
  fd = ::open(dir.Root().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(ReadWholeDescriptor(fd, buffer), ReadStatus::kFolder);
  ::close(fd);
  EXPECT_EQ(ReadWholeDescriptor(-1, buffer), ReadStatus::kMissing);
}

}  // namespace
}  // namespace tolvarix
