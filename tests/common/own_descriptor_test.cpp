// Which output paths name one of the program's own descriptors, to be written where it
// stands: only the system's names for them, and only where they lead to that descriptor.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/path_helpers.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

TEST(OwnDescriptorTest, OnlyTheSystemsNamesForAnOpenOrClosedDescriptorCount) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string n = std::to_string(ends[1]);
  const std::string pid = std::to_string(::getpid());
  // A number past every open descriptor: not open, so the write fails on it.
  const int closed = ::fcntl(ends[1], F_DUPFD, 900);
  ASSERT_GE(closed, 0);
  ::close(closed);
  TempDir dir;
  const std::string lookalike = dir.Path("fd");
  ASSERT_EQ(::mkdir(lookalike.c_str(), 0700), 0);
  dir.Write("fd/" + n, "x");
  const struct {
    std::string path;
    int fd;
  } cases[] = {
      {"/dev/fd/" + n, ends[1]},
      {"/proc/self/fd/" + n, ends[1]},
      {"/proc/thread-self/fd/" + n, ends[1]},
      {"/proc/" + pid + "/fd/" + n, ends[1]},
      {"/dev/fd/" + std::to_string(closed), closed},
      {"/dev/fd/0" + n, -1},
      {"/dev/fd/" + n + "x", -1},
      {"/dev/fd/-1", -1},
      {"/dev/fd/", -1},
      {"dev/fd/" + n, -1},
      {"/dev/./fd/" + n, -1},  // another spelling: resolved as any path is
      {lookalike + "/" + n, -1},
      {"/proc/1/fd/" + n, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OwnDescriptorOf(c.path), c.fd);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tolvarix
