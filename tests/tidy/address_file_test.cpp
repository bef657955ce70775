/*
 * Checks how address text becomes a list and how a list becomes a file again. LoadAddressText does
 * the cutting, and Parse wraps it for tests that need just the entries; large texts are compared
 * with results worked out here by a byte walk or by counting line ends. The writing tests save a
 * list and read the bytes back, and the failure tests look at what is left behind. Tests that
 * touch the disk make their own TempDir, so none depends on another having run.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <random>

#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/list/address_file.h"
#include "tidy/list/entry_writer.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {
namespace {

using Entries = std::vector<std::string>;

// The entries are copied into strings because the list they are read from ends with this function.
Entries Parse(std::string_view text, bool skipBom = false) {
  AddressList list;
  LoadAddressText(list, text, skipBom);
  Entries out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(AddressFileTest, ReadFormatLineEndsAndNul) {
  // Texts with a NUL inside are given with an explicit length, since a view made from a bare
  // literal would stop at the first NUL and the case would test nothing.
  const struct {
    std::string_view text;
    Entries entries;
  } cases[] = {
      {std::string_view("\x41\x0D\x0A\x0D\x0A\x42\x0A\x43", 8), {"A", "", "B", "C"}},
      {"", {}},
      {std::string_view("\0abc", 4), {}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r", {"", ""}},
      {std::string_view("ab\0cd\nef", 8), {"ab"}},
      {std::string_view("x\ny\0", 4), {"x", "y"}},
      {" a \t\n", {" a \t"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.text), c.entries) << ::testing::PrintToString(std::string(c.text));
  }
}

// Large texts are cut on several threads; the lines must be those of a plain byte walk.
TEST(AddressFileTest, LargeTextsReadAsAPlainWalkReadsThem) {
  // The fixed seed gives the same text on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  // LF is listed twice, so a CR is followed by an LF about one time in four, and CR LF pairs, lone
  // CRs and empty lines all occur often.
  const char alphabet[] = {'a', 'b', '\r', '\n', '\n', 'x', '@', ' '};
  std::string text;
  text.reserve(20u << 20);
  while (text.size() < (20u << 20)) text += alphabet[rng() % sizeof alphabet];
  // Ends the text without a line end, so the last entry has to come from the unterminated rest.
  text += "tail";
  Entries expected;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      expected.push_back(line);
      line.clear();
      // Steps over the LF of a CR LF pair, which would otherwise count as a second line end and
      // add an empty entry.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) expected.push_back(line);
  EXPECT_EQ(Parse(text), expected);
}

// A large text is searched for its first NUL in pieces: wherever the NUL stands (at a
// piece's border, in the last piece, after an earlier one), the text ends at the first.
TEST(AddressFileTest, LargeTextsEndAtTheirFirstNul) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::string clean;
  for (size_t i = 0; clean.size() < 20 * kMiB; ++i)
    clean += "user" + std::to_string(i) + "@x.org\n";
  // Positions within one placement must ascend, because the first of them is taken below as the
  // place where the text ends. The last placement overwrites the final LF, so there the NUL itself
  // ends the last line.
  const std::vector<std::vector<size_t>> placements = {{0},
                                                       {8 * kMiB - 1},
                                                       {8 * kMiB},
                                                       {8 * kMiB + 1},
                                                       {19 * kMiB},
                                                       {3 * kMiB, 17 * kMiB},
                                                       {17 * kMiB, 18 * kMiB},
                                                       {clean.size() - 1}};
  for (const auto& nuls : placements) {
    SCOPED_TRACE(::testing::PrintToString(nuls));
    std::string text = clean;
    for (size_t at : nuls) text[at] = '\0';
    const size_t first = nuls.front();
    AddressList list;
    size_t nulLine = 0;
    LoadAddressText(list, text, false, &nulLine);
    // The lines before the NUL, and the NUL's line: a new one after a line end.
    const std::string_view before(text.data(), first);
    size_t lines = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const bool startsLine = before.empty() || before.back() == '\n';
    ASSERT_EQ(list.Count(), lines + (startsLine ? 0 : 1));
    EXPECT_EQ(nulLine, lines + 1);
    if (list.Count() > 0) {
      // Leaves out the LF that closes the last entry. For "a\nb\n" and then a NUL, first is 4 and
      // end is 3; the last LF before that is at 1, so begin is 2 and the entry is "b". With no LF
      // found, npos + 1 wraps round to 0.
      const size_t end = startsLine ? first - 1 : first;
      const size_t begin = before.substr(0, end).rfind('\n') + 1;  // 0 when there is none
      EXPECT_EQ(list[list.Count() - 1], before.substr(begin, end - begin));
    }
  }
}

TEST(AddressFileTest, Utf8SignatureIsSkippedOnlyWhenAsked) {
  // The literal is split after the signature because a hex escape takes every hex digit that
  // follows, and "a" is one.
  EXPECT_EQ(Parse("\xEF\xBB\xBF"
                  "a\nb",
                  true),
            (Entries{"a", "b"}));
  EXPECT_EQ(Parse("\xEF\xBB\xBF"
                  "a",
                  false),
            (Entries{"\xEF\xBB\xBF"
                     "a"}));
  // The same three bytes anywhere but at the start are part of the entry, even when skipping is
  // asked for.
  EXPECT_EQ(Parse("a\xEF\xBB\xBF", true), (Entries{"a\xEF\xBB\xBF"}));
}

TEST(AddressFileTest, WritesCrLfAfterEveryEntryAndReplacesTheTarget) {
  testing::TempDir dir;
  AddressList list;
  LoadAddressText(list, std::string_view("a\n\nb\rc"));
  // The old content is 26 bytes and the new 11, so writing over it in place without cutting the
  // file would leave a visible rest.
  std::string path = dir.Write("out.txt", "old content that is longer");
#ifndef _WIN32  // Unix permission bits, kept by the replacement
  std::filesystem::permissions(path, std::filesystem::perms(0640));
#endif
  ASSERT_TRUE(WriteAddressFile(list, path, nullptr));
  EXPECT_EQ(testing::TempDir::Read(path), "a\r\n\r\nb\r\nc\r\n");
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
#endif
  // An empty list is still a successful write and gives a file of no bytes, without even a line
  // end.
  AddressList empty;
  ASSERT_TRUE(WriteAddressFile(empty, path, nullptr));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // Nothing but the output is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

// A list long enough for several rounds of batches on any pool (each round is written
// while the next is built) comes out whole and in order, with a yield before every
// 2000th entry, in order, on the pool and on the caller alone.
TEST(AddressFileTest, LongListsWriteInOrderWithTheirYields) {
  testing::TempDir dir;
  const size_t n = 2'100'001;
  std::string text, expected;
  for (size_t i = 0; i < n; ++i) {
    // Entries fewer than 1000003 positions apart differ, so a batch written out of place changes
    // the text.
    const std::string entry = std::to_string(i * 7919 % 1000003);
    text += entry + "\n";
    expected += entry + "\r\n";
  }
  AddressList list;
  LoadAddressText(list, std::string_view(text));
  ASSERT_EQ(list.Count(), n);
  for (bool ownThreads : {true, false}) {
    // The callback appends without a lock, so this relies on yields never running at the same
    // time, on the pool as well.
    std::vector<size_t> yields;
    const std::string path = dir.Path(ownThreads ? "pool.txt" : "caller.txt");
    ASSERT_TRUE(WriteEntryLines(
        list.Entries(), path, "\r\n", nullptr, [&](size_t i) { yields.push_back(i); }, nullptr,
        ownThreads));
    // Compared with == so that a failure does not print two texts of many megabytes.
    EXPECT_TRUE(testing::TempDir::Read(path) == expected) << "own threads " << ownThreads;
    // Rounds up: 2100001 entries at one yield per 2000 make 1051, the last of them at 2100000,
    // just before the final entry.
    ASSERT_EQ(yields.size(), (n + kYieldInterval - 1) / kYieldInterval);
    for (size_t k = 0; k < yields.size(); ++k) ASSERT_EQ(yields[k], k * kYieldInterval);
  }
}

TEST(AddressFileTest, FailedWritesReportAndTouchNothing) {
  testing::TempDir dir;
  AddressList list;
  list.Append("x");
  std::string error;
  // The error text is optional: this call asks for it and the later ones leave it out, yet all
  // must return false.
  EXPECT_FALSE(WriteAddressFile(list, dir.Root().string(), nullptr, &error)) << "a folder";
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WriteAddressFile(list, dir.Path("missing/out.txt"), nullptr));
  std::string file = dir.Write("plain", "keep");
  EXPECT_FALSE(WriteAddressFile(list, file + "/out.txt", nullptr)) << "a path under a regular file";
  EXPECT_EQ(testing::TempDir::Read(file), "keep");
  EXPECT_FALSE(WriteAddressFile(list, "", nullptr));
}

TEST(AddressFileTest, ReadingRefusesFoldersFifosAndMissingFiles) {
  testing::TempDir dir;
  AddressList list;
  // A leftover entry shows that a refused read empties the list instead of leaving old addresses
  // in it.
  list.Append("stale");
  EXPECT_EQ(ReadAddressFile(dir.Root().string(), list, false), ReadStatus::kFolder);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(ReadAddressFile(dir.Path("nope"), list, false), ReadStatus::kMissing);
#ifndef _WIN32  // no FIFOs in Windows' file system
  std::string fifo = dir.Path("fifo");
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadAddressFile(fifo, list, false), ReadStatus::kNotRegular);
#endif
  EXPECT_EQ(ReadAddressFile(dir.Write("f", "a\r\nb"), list, false), ReadStatus::kOk);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(AddressListTest, SharedStorageOutlivesTheSourceList) {
  AddressList target;
  {
    AddressList scratch;
    LoadAddressText(scratch, std::string_view("one\ntwo\nthree"));
    // Takes "two" and "three". The scratch list is gone before they are read below, so the target
    // must not depend on it being alive.
    target.AppendFrom(scratch, 1, 2);
    target.Append("four");
  }
  ASSERT_EQ(target.Count(), 3u);
  EXPECT_EQ(target[0], "two");
  EXPECT_EQ(target[2], "four");
  // A tag belongs to its entry, not to its position: it moves to 0 with "four" in the swap and
  // stays there when the filter drops "three" from the middle.
  target.SetTag(2, 7);
  target.Swap(0, 2);
  EXPECT_EQ(target[0], "four");
  EXPECT_EQ(target.Tag(0), 7);
  target.Filter([](std::string_view e, size_t) { return e != "three"; });
  EXPECT_EQ(target.Count(), 2u);
  EXPECT_EQ(target.Tag(0), 7);
  EXPECT_EQ(target[0], "four");
  EXPECT_EQ(target[1], "two");
}

}  // namespace
}  // namespace tolvarix
