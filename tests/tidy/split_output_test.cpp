/*
 * Splits real source files into numbered pieces inside temporary folders, then compares the files
 * found there, the outcome and the recorded host calls with what is expected. The name tests come
 * first and touch no files: they fix how a piece's name is built from the output path in a given
 * code page. The other tests run SplitOutput through a fixture that owns the folder, the
 * registered texts and a recording host. That host lives as long as one test, so a test that
 * splits several times and checks the exact calls clears them between runs. Expected files are
 * held as a name-to-content map, so one comparison catches missing, extra and wrong pieces.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/pub.h"
#include "common/system_locale.h"
#include "support/save_failure.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/list/gather_sources.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/split_names.h"

namespace tolvarix {
namespace {

namespace fs = std::filesystem;

// The number takes the place of the last extension and the piece ends in .txt whatever the
// output's extension was, so out.a.b gives out.a1.txt. A dot in a folder's name is no extension, a
// name that is all extension (.hidden) leaves just the number, and a doubled ending goes whole:
// a.txt.txt gives a1.txt.
TEST(SplitNamesTest, PieceNamesFollowTheOutputPath) {
  const CodePage utf8 = CodePage::Utf8();
  const struct {
    std::string_view out, first, second;
  } cases[] = {
      {"d:\\mail\\out.txt", "d:\\mail\\out1.txt", "d:\\mail\\out2.txt"},
      {"d:\\mail\\out.csv", "d:\\mail\\out1.txt", "d:\\mail\\out2.txt"},
      {"d:\\mail\\out", "d:\\mail\\out1.txt", "d:\\mail\\out2.txt"},
      {"d:\\mail\\", "d:\\mail\\1.txt", "d:\\mail\\2.txt"},
      {"d:\\mail\\list.", "d:\\mail\\list1.txt", "d:\\mail\\list2.txt"},
      {"d:\\mail\\a.txt.txt", "d:\\mail\\a1.txt", "d:\\mail\\a2.txt"},
      {"d:\\mail.old\\out", "d:\\mail.old\\out1.txt", "d:\\mail.old\\out2.txt"},
      {"d:out.csv", "d:out1.txt", "d:out2.txt"},
      {"out.csv", "out1.txt", "out2.txt"},
      {"", "1.txt", "2.txt"},
      {"/tmp/x/out.csv", "/tmp/x/out1.txt", "/tmp/x/out2.txt"},
      {"/tmp/a.b/out", "/tmp/a.b/out1.txt", "/tmp/a.b/out2.txt"},
      {"/tmp/x/", "/tmp/x/1.txt", "/tmp/x/2.txt"},
      {"/tmp/x/.hidden", "/tmp/x/1.txt", "/tmp/x/2.txt"},
      {"mail/sub\\out.a.b", "mail/sub\\out.a1.txt", "mail/sub\\out.a2.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitPieceName(c.out, 1, utf8), c.first) << c.out;
    EXPECT_EQ(SplitPieceName(c.out, 2, utf8), c.second) << c.out;
  }
  // This number does not fit in 32 bits, so the piece number must stay 64 bits wide all the way
  // into the name.
  EXPECT_EQ(SplitPieceName("d:\\out.txt", 123456789012, utf8), "d:\\out123456789012.txt");
  // Padded to a number of digits, never cut to it.
  EXPECT_EQ(SplitPieceName("d/out.csv", 7, utf8, 3), "d/out007.txt");
  EXPECT_EQ(SplitPieceName("d/out.csv", 1234, utf8, 3), "d/out1234.txt");
  // A single piece is named alone; from two on, the first and last names stand for the run. The
  // last case crosses from one digit to two: 4 to 13 is 10 pieces.
  EXPECT_EQ(PieceRange("a1.txt", "a1.txt", 1), "a1.txt");
  EXPECT_EQ(PieceRange("a1.txt", "a2.txt", 2), "a1.txt ... a2.txt");
  EXPECT_EQ(PieceRange("a4.txt", "a13.txt", 10), "a4.txt ... a13.txt");
}

// Some literals here are split in two because a \x escape takes in every hex digit after it:
// "\xD5" joined to "1.txt" would swallow the 1.
TEST(SplitNamesTest, DoubleByteTrailBackslashIsNoSeparator) {
  const CodePage gbk = SystemLocale::FromName("zh_CN.GBK").Page();
  ASSERT_TRUE(gbk.IsDoubleByte());
  // 0xD5 0x5C is one GBK character whose second byte is the backslash byte.
  const std::string folder = "d:\\\xD5\x5C";
  // The cut must fall after "d:\", the last backslash that is a character of its own. The later
  // 0x5C belongs to the two-byte character, which therefore stays in the file name.
  const SplitNameParts parts = SplitOutputNameParts(folder + "out.csv", gbk);
  EXPECT_EQ(parts.directory, "d:\\");
  EXPECT_EQ(parts.fileName,
            "\xD5\x5C"
            "out.csv");
  EXPECT_EQ(parts.extension, ".csv");
  EXPECT_EQ(SplitPieceName(folder + "out.csv", 1, gbk),
            "d:\\\xD5\x5C"
            "out1.txt");
  // Here two 0x5C bytes follow 0xD5: the first completes the character, the second is a real
  // separator, so the character is now the folder's name.
  EXPECT_EQ(SplitPieceName(folder + "\\out.csv", 3, gbk), "d:\\\xD5\x5C\\out3.txt");
  // Read byte by byte (UTF-8), the same path cuts at the trail byte.
  EXPECT_EQ(SplitOutputNameParts(folder + "out.csv", CodePage::Utf8()).fileName, "out.csv");
  // A lead byte before "/" is a broken character: the "/" still separates.
  EXPECT_EQ(SplitPieceName("a\xD5/out.csv", 1, gbk), "a\xD5/out1.txt");
  // A lead byte at the very end has no trail byte to swallow.
  EXPECT_EQ(SplitPieceName("a\\\xD5", 1, gbk),
            "a\\\xD5"
            "1.txt");
}

// Records what a split shows, in order. Progress is kept apart from the events, so tests can
// compare the whole event list without knowing how often progress was reported.
class SplitHost : public FrameHost {
 public:
  void ShowInfo(std::string_view text) override { events.push_back("info:" + std::string(text)); }
  void ShowFailure(std::string_view text) override {
    events.push_back("failure:" + std::string(text));
  }
  void BeginBusy() override { events.emplace_back("begin"); }
  void EndBusy() override { events.emplace_back("end"); }
  // Yields of other stages, such as those made while sources are gathered, are dropped; otherwise
  // the exact counts expected of the splitting stage would not hold.
  void Yield(const Progress& where) override {
    if (where.stage == "splitting") yields.push_back(where.done);
  }
  std::vector<std::string> events;
  std::vector<size_t> yields;
};

class SplitOutputTest : public ::testing::Test {
 protected:
  // The reports are built from these texts, so the Chinese words expected below match as long as
  // the test locale's code page encodes them as this source file does.
  SplitOutputTest() { RegisterMainWindowTexts(texts, TestContext().locale.Page()); }

  // Splits the entries of `source` (one file) to `out` in pieces of n.
  OperationResult Split(std::string_view source, const std::string& out, std::int64_t n) {
    FrameInputs in{TestContext()};
    // Write returns the path, so both source fields name the same file. It lies in `dir`, beside
    // the pieces when a test also splits into `dir`.
    in.sourceText = dir.Write("src.txt", source);
    in.sourceLines = {in.sourceText};
    in.outPath = out;
    return SplitOutput(in, n, texts, host);
  }
  // The names of the files in the folder, sorted, with their contents.
  std::map<std::string, std::string> Written(const fs::path& folder, bool withSource = false) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      // The source is an input, not a piece. A test that writes its pieces into `dir` would
      // otherwise find it among them.
      if (!withSource && name == "src.txt") continue;
      // What is not a regular file has no content to read; the marker lets a folder that blocks a
      // piece's name take part in the same comparison.
      files[name] = e.is_regular_file() ? testing::TempDir::Read(e.path().string()) : "<folder>";
    }
    return files;
  }

  testing::TempDir dir;
  TeLanguage texts;
  SplitHost host;
};

using Files = std::map<std::string, std::string>;

// Five entries by 2 give pieces of 2, 2 and 1; four by 2 give exactly two, with no empty third. A
// blank line is an entry, repeats are kept, and a last line without a line end counts. Pieces end
// their lines in CR LF even though the sources use LF.
TEST_F(SplitOutputTest, PiecesOfNNumberedFromOne) {
  const struct {
    std::string_view source;
    std::int64_t n;
    Files files;
  } cases[] = {
      {"a1\na2\na3\na4\na5\n",
       2,
       {{"out1.txt", "a1\r\na2\r\n"}, {"out2.txt", "a3\r\na4\r\n"}, {"out3.txt", "a5\r\n"}}},
      {"a1\na2\na3\na4", 2, {{"out1.txt", "a1\r\na2\r\n"}, {"out2.txt", "a3\r\na4\r\n"}}},
      {"a\n\na", 1, {{"out1.txt", "a\r\n"}, {"out2.txt", "\r\n"}, {"out3.txt", "a\r\n"}}},
      {"a\nb\nc", 3, {{"out1.txt", "a\r\nb\r\nc\r\n"}}},
      {"a\nb\nc", 1000000000000, {{"out1.txt", "a\r\nb\r\nc\r\n"}}},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case keeps the pieces of a longer earlier case out of this one's
    // comparison.
    testing::TempDir out;
    host.events.clear();
    OperationResult r = Split(c.source, out.Path("out.csv"), c.n);
    EXPECT_EQ(r.outcome, Outcome::kDone);
    EXPECT_EQ(Written(out.Root()), c.files) << c.source << " / " << c.n;
    // The busy panel goes before the plain report.
    EXPECT_EQ(host.events, (std::vector<std::string>{"begin", "end", "info:整理完成！"}));
  }
}

// With no entries there is no piece to write, not even an empty out1.txt, yet the run counts as
// done and shows the usual report.
TEST_F(SplitOutputTest, NoEntriesWritesNoFileButReports) {
  OperationResult r = Split("", dir.Path("out.txt"), 2);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Written(dir.Root()), Files{});
  EXPECT_EQ(host.events, (std::vector<std::string>{"begin", "end", "info:整理完成！"}));
}

TEST_F(SplitOutputTest, SizeBelowOneStopsSilently) {
  for (std::int64_t n : {0, -1, -200000}) {
    host.events.clear();
    OperationResult r = Split("a\nb\n", dir.Path("out.txt"), n);
    EXPECT_EQ(r.outcome, Outcome::kStopped);
    // Not even "begin" is recorded: the size is checked before the busy panel opens, so nothing
    // has to be closed again.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(Written(dir.Root()), Files{});
  }
  // Blank paths are still refused first, with their message.
  FrameInputs blank{TestContext()};
  host.events.clear();
  // Size 0 alone would give kStopped. Getting kRefused and one message shows that the paths are
  // checked before the size.
  EXPECT_EQ(SplitOutput(blank, 0, texts, host).outcome, Outcome::kRefused);
  EXPECT_EQ(host.events.size(), 1u);
}

TEST_F(SplitOutputTest, YieldsEvery2000EntriesAndBeforeEachFullPiece) {
  std::string source;
  for (int i = 0; i < 4500; ++i) source += "x" + std::to_string(i) + "\n";
  Split(source, dir.Path("out.txt"), 3000);
  // 0, 2000 and 4000 are the regular steps; 3000 comes from the first full piece. The 1500 entries
  // left over form a second file but bring no yield at 4500.
  EXPECT_EQ(host.yields, (std::vector<size_t>{0, 2000, 3000, 4000}));
  EXPECT_EQ(Written(dir.Root()).size(), 2u);
}

TEST_F(SplitOutputTest, APieceThatCannotBeWrittenDoesNotStopTheOthers) {
  testing::TempDir out;
  fs::create_directory(out.Path("out2.txt"));  // the second piece's name is a folder
  // Five entries by 2 make three pieces, so this file lies past the end of the run and must keep
  // its content.
  const std::string older = out.Write("out4.txt", "older run\r\n");
  OperationResult r = Split("a1\na2\na3\na4\na5\n", out.Path("out.txt"), 2);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(r.failures,
            (std::vector<FailedOutput>{
                {out.Path("out2.txt"), "is a folder: " + testing::FolderWriteReason()}}));
  // The failed piece keeps its number: a5 still goes to out3.txt rather than moving up, and the
  // entries a3 and a4 are missing from the output.
  EXPECT_EQ(Written(out.Root()), (Files{{"out1.txt", "a1\r\na2\r\n"},
                                        {"out2.txt", "<folder>"},
                                        {"out3.txt", "a5\r\n"},
                                        {"out4.txt", "older run\r\n"}}));
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"begin", "end",
                                      "failure:保存时出错！\n" + out.Path("out2.txt") +
                                          ": is a folder: " + testing::FolderWriteReason()}));
}

// A regular file stands where the folder should be, so each piece fails with ENOTDIR. Three
// entries by 2 make two pieces, hence two failures and a message of three lines: the heading and
// one line for each.
TEST_F(SplitOutputTest, AnOutputFolderUnderAFileFailsEveryPiece) {
  const std::string file = dir.Write("plain", "x");
  OperationResult r = Split("a\nb\nc\n", file + "/out.txt", 2);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  // ASSERT rather than EXPECT, since the lines below index into the list and would read past its
  // end if it were shorter.
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].path, file + "/out1.txt");
  EXPECT_EQ(r.failures[1].path, file + "/out2.txt");
  const auto lines = testing::MessageLines(host.events.back());
  ASSERT_EQ(lines.size(), 3u) << host.events.back();
  EXPECT_EQ(lines[0], "failure:保存时出错！");
  EXPECT_TRUE(testing::NamesWithReason(lines[1], file + "/out1.txt", ENOTDIR)) << lines[1];
  EXPECT_TRUE(testing::NamesWithReason(lines[2], file + "/out2.txt", ENOTDIR)) << lines[2];
}

// Thirteen entries by 1 make thirteen failures. The result holds them all, but the message is cut
// to 12 lines: the heading, ten pieces and a last line counting the other 13 - 10 = 3.
TEST_F(SplitOutputTest, ManyFailedPiecesListTheFirstTenAndCountTheRest) {
  const std::string file = dir.Write("plain", "x");
  std::string source;
  for (int i = 0; i < 13; ++i) source += "a" + std::to_string(i) + "\n";
  OperationResult r = Split(source, file + "/out.txt", 1);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(r.failures.size(), 13u);
  const auto lines = testing::MessageLines(host.events.back());
  ASSERT_EQ(lines.size(), 12u) << host.events.back();
  EXPECT_EQ(lines[0], "failure:保存时出错！");
  for (size_t k = 1; k <= 10; ++k) {
    const std::string piece = file + "/out" + std::to_string(k) + ".txt";
    EXPECT_TRUE(testing::NamesWithReason(lines[k], piece, ENOTDIR)) << lines[k];
  }
  EXPECT_EQ(lines[11], "另有3个文件未能保存。");
}

// Every source is read whole before a piece may replace it, whatever name, link or hard
// link the piece reaches it by, and wherever it stands in the list.
TEST_F(SplitOutputTest, NoPieceReplacesASourceBeforeItIsRead) {
  // Each line ends in CR LF, the form the pieces are written in. That is what lets the test
  // compare the joined pieces with the joined sources byte for byte.
  auto lines = [](std::string_view stem, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += std::string(stem) + std::to_string(i) + "@k\r\n";
    return text;
  };
  const struct {
    std::string_view name;
    std::int64_t size;
    // Makes the sources in the folder and returns them in order.
    std::function<std::vector<std::string>(testing::TempDir&)> make;
  } cases[] = {
      {"a later source has a piece's name", 2,
       [&](testing::TempDir& d) {
         // Piece 1000 holds entries 1999 and 2000, so p1000.txt is due for writing while s2001 and
         // the whole second source are still to come. Piece 1001 then needs s2001 and ORIGINAL-1,
         // the old first line of p1000.txt.
         return std::vector<std::string>{d.Write("s.txt", lines("s", 2001)),
                                         d.Write("p1000.txt", lines("ORIGINAL-", 5))};
       }},
#ifndef _WIN32  // links: Windows' symbolic links need a privilege a test does not have
      {"a piece is a hard link of the source", 1000,
       [&](testing::TempDir& d) {
         const std::string src = d.Write("src.txt", lines("s", 2500));
         // p1.txt and src.txt are now one file under two names. Writing piece 1 in place would
         // destroy the 1500 lines still needed for pieces 2 and 3, and comparing paths would not
         // reveal it.
         EXPECT_EQ(::link(src.c_str(), d.Path("p1.txt").c_str()), 0);
         return std::vector<std::string>{src};
       }},
      {"a piece is a link to a later source", 2,
       [&](testing::TempDir& d) {
         const std::string later = d.Write("later.txt", lines("later", 7));
         // Piece 2 holds entries 3 and 4, while the lines of later.txt start at entry 10. Writing
         // through the link at that point would lose them.
         fs::create_symlink(later, d.Path("p2.txt"));
         return std::vector<std::string>{d.Write("first.txt", lines("f", 9)), later};
       }},
#endif
      {"the pieces of an earlier split split again", 500,
       [&](testing::TempDir& d) {
         std::vector<std::string> parts;
         // Thirty sources of 100 lines split by 500 give six pieces, named like the first six
         // sources. p7.txt to p30.txt are sources that no piece replaces.
         for (int k = 1; k <= 30; ++k) {
           parts.push_back(d.Write("p" + std::to_string(k) + ".txt",
                                   lines("n" + std::to_string(k) + "-", 100)));
         }
         return parts;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir d;
    FrameInputs in{TestContext()};
    in.sourceLines = c.make(d);
    in.sourceText = in.sourceLines[0];
    std::string all;
    // The sources must be read before the split, as its pieces take the place of some of them.
    for (const std::string& s : in.sourceLines) all += testing::TempDir::Read(s);
    in.outPath = d.Path("p.txt");
    EXPECT_EQ(SplitOutput(in, c.size, texts, host).outcome, Outcome::kDone);
    const auto n = static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
    std::string got;
    // Rounds up to count the last, partly filled piece: 2500 lines by 1000 is 3499 / 1000 = 3.
    // Reading further would pick up files that are not pieces of this run, such as p7.txt in the
    // last case.
    for (size_t k = 1; k <= (n + c.size - 1) / static_cast<size_t>(c.size); ++k) {
      got += testing::TempDir::Read(d.Path("p" + std::to_string(k) + ".txt"));
    }
    // Compared whole, shown by size: the lists are long.
    EXPECT_TRUE(got == all) << got.size() << " bytes in the pieces, " << all.size() << " read";
  }
}

// What a split tells of its pieces: the first, the last and their number, and the pieces
// of an earlier, longer run left after them. A killed run's temporary files of pieces
// this run does not write go too.
TEST_F(SplitOutputTest, TellsWhatItWroteAndWhatIsLeft) {
#ifdef _WIN32
  GTEST_SKIP() << "a stale temporary named by an ended process's id; Windows tells them by a lock";
#else
  testing::TempDir out;
  out.Write("out003.txt", "older\r\n");
  out.Write("out004.txt", "older\r\n");
  // Its number is not padded to three digits like this run's, so it must not be counted among the
  // pieces left over.
  out.Write("out6.txt", "other series\r\n");
  // A process that has ended, as one killed outright would have.
  const pid_t gone = ::fork();
  // _exit ends the child at once, without running exit handlers or destructors, so it cannot
  // remove the temporary folders the parent still uses.
  if (gone == 0) ::_exit(0);
  // A failed fork returns -1, which must not reach the wait or the file names. The wait then reaps
  // the child; until that is done, the ended process still holds its id.
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = ".out009.txt.tmp-" + std::to_string(gone) + "-0badf00d";
  // The same ended process, but the name before ".tmp-" is not a piece of out.txt. It shows that
  // the clean-up goes by the output's name as well as by the process.
  const std::string foreign = ".list.txt.tmp-" + std::to_string(gone) + "-0badf00d";
  out.Write(stale, "half");
  out.Write(foreign, "half");
  FrameInputs in{TestContext()};
  in.sourceText = dir.Write("src.txt", "a\nb\nc\n");
  in.sourceLines = {in.sourceText};
  in.outPath = out.Path("out.txt");
  SplitSettings settings;
  settings.digits = 3;
  SplitWritten written;
  EXPECT_EQ(SplitOutput(in, 2, texts, host, settings, &written).outcome, Outcome::kDone);
  EXPECT_EQ(written.count, 2u);
  EXPECT_EQ(written.first, out.Path("out001.txt"));
  EXPECT_EQ(written.last, out.Path("out002.txt"));
  // Three entries by 2 fill out001 and out002, so 003 and 004 remain from the older run. They are
  // reported but, as the last check shows, not changed.
  EXPECT_EQ(written.leftCount, 2u);
  EXPECT_EQ(written.leftFirst, out.Path("out003.txt"));
  EXPECT_EQ(written.leftLast, out.Path("out004.txt"));
  const Files files = Written(out.Root());
  EXPECT_EQ(files.count(stale), 0u);
  EXPECT_EQ(files.count(foreign), 1u);
  EXPECT_EQ(files.at("out001.txt"), "a\r\nb\r\n");
  EXPECT_EQ(files.at("out003.txt"), "older\r\n");
#endif
}

// Pieces whose borders fall inside runs of lines already in the written form (which go
// out as ranges of the read chunk), at chunk borders and on lines that are not: every
// chunk size gives the pieces the whole list gives.
TEST_F(SplitOutputTest, PieceBordersFallAnywhereInTheChunks) {
  std::string mixed;
  for (int i = 0; i < 130; ++i) {
    mixed += std::string(static_cast<size_t>(i % 9), 'a' + static_cast<char>(i % 26));
    mixed += i % 37 == 5 ? "\n" : i % 41 == 7 ? "\r" : "\r\n";
  }
  // Another source follows this one in both cases, so the unended line must still close as an
  // entry of its own and not join the next file's first line.
  mixed += "no end";
  // Long enough that a piece's range of one chunk is handed over, not copied.
  std::string clean;
  for (int i = 0; i < 30000; ++i) clean += "user" + std::to_string(i) + "@mail.com\r\n";
  const struct {
    std::vector<std::string> sources;
    std::vector<std::int64_t> sizes;
    std::vector<size_t> chunks;
  } cases[] = {
      {{mixed, "x\r\ny\r\n"}, {1, 2, 3, 7, 50, 1000}, {1, 3, 7, 64, 0}},
      {{clean, mixed, clean}, {7000, 29999}, {1000, 65536 + 5, 0}},
  };
  for (const auto& c : cases) {
    FrameInputs in{TestContext()};
    for (size_t f = 0; f < c.sources.size(); ++f) {
      in.sourceLines.push_back(dir.Write("src" + std::to_string(f) + ".txt", c.sources[f]));
    }
    AddressList all, scratch;
    // The expected pieces come from the whole list held in memory, a separate route from the
    // chunked reading under test.
    GatherSources(in.sourceLines, all, scratch, TestContext().locale.Page(), host);
    for (std::int64_t n : c.sizes) {
      Files expected;
      for (size_t i = 0; i < all.Count(); ++i) {
        expected["out" + std::to_string(i / static_cast<size_t>(n) + 1) + ".txt"]
            .append(all[i])
            .append("\r\n");
      }
      for (size_t chunk : c.chunks) {
        // Each run gets a context of its own, so setting the chunk size does not touch the one the
        // other tests share.
        OperationContext context{SystemLocale::FromEnvironment()};
        context.streamChunk = chunk;
        FrameInputs run{context};
        run.sourceText = in.sourceLines[0];
        run.sourceLines = in.sourceLines;
        testing::TempDir out;
        run.outPath = out.Path("out.txt");
        EXPECT_EQ(SplitOutput(run, n, texts, host).outcome, Outcome::kDone);
        EXPECT_EQ(Written(out.Root()), expected) << "size " << n << ", chunk " << chunk;
      }
    }
  }
}

}  // namespace
}  // namespace tolvarix
