// The streaming read must cut exactly as the whole-file reader does, wherever the chunk
// borders fall, and the streaming operations must write, report and yield the same
// whatever the chunk size.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "support/recording_frame_host.h"
#include "support/temp_dir.h"
#include "tidy/list/address_file.h"
#include "tidy/list/gather_sources.h"
#include "tidy/list/line_cutter.h"
#include "tidy/ops/delete_by_keyword.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/remove_excluded.h"
#include "tidy/stream/stream_sources.h"

namespace tolvarix {
namespace {

std::vector<std::string> WholeFileEntries(std::string_view text, bool skipBom) {
  AddressList list;
  LoadAddressText(list, text, skipBom);
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

// The texts most likely to go wrong at a border: CR LF split in two, CR CR, LF CR, a
// signature in pieces or not at the start, NUL anywhere, a last line without a line end.
std::vector<std::string> Texts() {
  using namespace std::string_literals;
  std::vector<std::string> texts = {
      "",
      "\r",
      "\n",
      "\r\n",
      "\n\r",
      "\r\r\n\n",
      "A\r\n\r\nB\nC",
      "x\ry\n\rz\0after\n"s,
      "\0abc\r\n"s,
      "ab\0"s,
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "\xEF\xBB\xBF\r\nA",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "a",
      "\xEF\xBB\0\xBF"s,
      "\xEF\xBB\xBF\0x"s,
      "a\xEF\xBB\xBF\r\n",
      "one\r\ntwo\r\nthree\r\n",
      "one\r\ntwo\rthree\nfour",
      std::string(100, 'w') + "\r\n" + std::string(37, 'v') + "\r",
      "  \t\r\n \r \n",
  };
  // Random texts over the bytes that matter.
  std::mt19937 rng(20261221);
  const std::string alphabet = "ab \r\n\r\n\xEF\xBB\xBF"s + '\0';
  for (int t = 0; t < 300; ++t) {
    std::string s(std::uniform_int_distribution<size_t>(0, 40)(rng), 'a');
    for (char& c : s)
      c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    // Most start with the signature, so its handling meets every border; some are
    // clean CR LF lines with one fault, so the counting check meets every border too.
    if (t % 2 == 0) s = "\xEF\xBB\xBF" + s;
    if (t % 3 == 0) {
      std::string lines;
      for (char c : s) lines += c == '\r' || c == '\n' ? std::string("\r\n") : std::string(1, c);
      s = lines;
      if (t % 9 == 0 && !s.empty()) s.insert(s.size() / 2, 1, alphabet[t % alphabet.size()]);
    }
    texts.push_back(s);
  }
  return texts;
}

// Checks one batch's promise: when clean, its verbatim bytes are the written form of
// the entries after the joined ones.
void ExpectVerbatimHolds(std::span<const AddressList::Entry> entries, size_t joined, bool clean,
                         std::string_view verbatim) {
  if (!clean) return;
  std::string form;
  for (size_t i = joined; i < entries.size(); ++i) form.append(entries[i].View()).append("\r\n");
  EXPECT_EQ(verbatim, form);
}

// Lines whose length divides 64 put every LF in the same places of each 64 bytes: the
// count of lines in the written form must still be the number of lines.
TEST(LineCutterTest, CountsLinesOfEveryLength) {
  for (size_t length : {8, 16, 32, 64, 9, 26}) {
    const std::string line = std::string(length - 2, 'a') + "\r\n";
    std::string text;
    for (int i = 0; i < 50000; ++i) text += line;
    LineCutter cutter(false);
    std::vector<AddressList::Entry> entries;
    const LineCutter::Cut cut = cutter.Feed(text, entries, true);
    EXPECT_TRUE(cut.clean);
    EXPECT_EQ(cut.counted + entries.size(), 50000u) << "lines of " << length << " bytes";
  }
}

TEST(LineCutterTest, CutsAsTheWholeFileReaderWhereverTheChunkBordersFall) {
  // Counting leaves the lines of a clean chunk in its verbatim bytes: split them there.
  auto linesOf = [](std::string_view verbatim) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < verbatim.size();) {
      const size_t end = verbatim.find("\r\n", at);
      lines.emplace_back(verbatim.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  };
  for (bool countVerbatim : {false, true}) {
    for (bool skipBom : {true, false}) {
      for (const std::string& text : Texts()) {
        for (size_t chunk : {1, 2, 3, 4, 5, 16, 4096}) {
          LineCutter cutter(skipBom);
          std::vector<std::string> got;
          std::vector<AddressList::Entry> entries;
          for (size_t at = 0; at < text.size() && !cutter.Ended(); at += chunk) {
            entries.clear();
            const LineCutter::Cut cut =
                cutter.Feed(std::string_view(text).substr(at, chunk), entries, countVerbatim);
            for (const auto& e : entries) got.emplace_back(e.View());
            if (cut.counted > 0) {
              ASSERT_TRUE(cut.clean);
              ASSERT_EQ(entries.size(), cut.joined) << "counted lines are not given too";
              const std::vector<std::string> lines = linesOf(cut.verbatim);
              ASSERT_EQ(lines.size(), cut.counted);
              got.insert(got.end(), lines.begin(), lines.end());
            } else {
              ExpectVerbatimHolds(entries, cut.joined, cut.clean, cut.verbatim);
            }
          }
          entries.clear();
          cutter.Finish(entries);
          for (const auto& e : entries) got.emplace_back(e.View());
          ASSERT_EQ(got, WholeFileEntries(text, skipBom))
              << "chunk " << chunk << ", text " << ::testing::PrintToString(text)
              << (countVerbatim ? ", counting" : "");
        }
      }
    }
  }
}

TEST(LineCutterTest, TakenLinesCutInPiecesAsAWhole) {
  auto views = [](const std::vector<AddressList::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.emplace_back(e.View());
    return out;
  };
  for (bool skipBom : {true, false}) {
    for (const std::string& text : Texts()) {
      for (size_t chunk : {1, 3, 5, 4096}) {
        LineCutter cutter(skipBom);
        std::vector<std::string> got;
        std::vector<AddressList::Entry> entries;
        for (size_t at = 0; at < text.size() && !cutter.Ended(); at += chunk) {
          entries.clear();
          const std::string_view lines =
              cutter.Take(std::string_view(text).substr(at, chunk), entries);
          for (const auto& e : entries) got.emplace_back(e.View());
          std::vector<AddressList::Entry> whole;
          CutLines(lines, whole);
          // Wherever a piece is asked to begin, the pieces hold the lines of the whole.
          for (size_t want = 0; want <= lines.size(); ++want) {
            const size_t border = NextLineBorder(lines, want);
            ASSERT_GE(border, want);
            ASSERT_LE(border, lines.size());
            std::vector<AddressList::Entry> pieces;
            CutLines(lines.substr(0, border), pieces);
            CutLines(lines.substr(border), pieces);
            ASSERT_EQ(views(pieces), views(whole))
                << "border " << border << " of " << ::testing::PrintToString(std::string(lines));
          }
          const std::vector<std::string> cut = views(whole);
          got.insert(got.end(), cut.begin(), cut.end());
        }
        entries.clear();
        cutter.Finish(entries);
        for (const auto& e : entries) got.emplace_back(e.View());
        ASSERT_EQ(got, WholeFileEntries(text, skipBom))
            << "chunk " << chunk << ", text " << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(StreamSourcesTest, BigSourcesCutInPartsAsTheWholeFileReaderDoes) {
  // Large enough for a chunk's lines to be cut in pieces on several threads. The lines end
  // in every way, so that pieces end at a lone CR, an LF and a CR LF, and chunks end
  // between a CR and its LF; a signature before, a NUL near the end.
  using namespace std::string_literals;
  std::mt19937 rng(20261222);
  std::string text = "\xEF\xBB\xBF";
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  while (text.size() < 700000) {
    text.append(std::uniform_int_distribution<size_t>(0, 30)(rng), 'a' + text.size() % 26);
    text += ends[std::uniform_int_distribution<size_t>(0, 4)(rng)];
  }
  text += "cut\0after\r\n"s;
  testing::TempDir dir;
  testing::RecordingHost host;
  const std::string file = dir.Write("big.txt", text);
  const std::string pipe = dir.Path("pipe");
#ifdef _WIN32
  const size_t runs = 3;  // no FIFOs in Windows' file system: no run from a named pipe
#else
  const size_t runs = 4;
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
  for (const CodePage& page : {CodePage::Utf8(), CodePage::FromName("GBK")}) {
    const std::vector<std::string> expect = WholeFileEntries(text, page.IsUtf8());
    for (size_t run = 0; run < runs; ++run) {
      const size_t chunk = run == 1 ? 150001 : run == 2 ? 262144 : 0;
      const bool piped = run == 3;
      std::vector<std::string> got;
      StreamReading how;
      how.chunkSize = chunk;
      how.inParts = true;
      how.rules.pipes = true;
      std::thread writer;
#ifndef _WIN32
      if (piped) {
        const int fd = ::open(pipe.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        writer = std::thread([&text, fd] {
          for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
          }
          ::close(fd);
        });
      }
#endif
      size_t n = 0;
      StreamSources(
          std::vector<std::string>{piped ? pipe : file}, page, host,
          [&](const SourceBatch& batch) {
            EXPECT_TRUE(batch.entries.empty());
            size_t lines = 0;
            for (const SourcePart& part : batch.parts) {
              size_t bytes = 0;
              for (const auto& e : part.entries) {
                got.emplace_back(e.View());
                bytes += e.size;
              }
              EXPECT_EQ(part.bytes, bytes);
              lines += part.entries.size();
            }
            EXPECT_EQ(lines, batch.count);
          },
          how, n);
      if (writer.joinable()) writer.join();
      EXPECT_EQ(n, expect.size());
      ASSERT_EQ(got, expect) << "chunk " << chunk;
    }
  }
}

TEST(StreamSourcesTest, ReadsFilesInChunksAsTheWholeFileReaderDoes) {
  testing::TempDir dir;
  testing::RecordingHost host;
  const std::vector<std::string> texts = Texts();
  for (const CodePage& page : {CodePage::Utf8(), CodePage::FromName("GBK")}) {
    // The fixed texts at the head of the table, through files and the reading thread.
    for (size_t t = 0; t < 21; ++t) {
      const std::vector<std::string> sources{dir.Write("s.txt", texts[t])};
      for (size_t chunk : {1, 3, 0}) {
        std::vector<std::string> got;
        StreamReading how;
        how.chunkSize = chunk;
        size_t n = 0;
        StreamSources(
            sources, page, host,
            [&](const SourceBatch& batch) {
              ExpectVerbatimHolds(batch.entries, batch.joined, batch.clean, batch.verbatim);
              for (const auto& e : batch.entries) got.emplace_back(e.View());
            },
            how, n);
        ASSERT_EQ(got, WholeFileEntries(texts[t], page.IsUtf8()))
            << "chunk " << chunk << ", text " << ::testing::PrintToString(texts[t]);
      }
    }
  }
}

// A list cut at its first NUL (a UTF-16 or binary file) is named with the line the NUL
// stands in, by the whole-file read and the streaming one alike, wherever the chunk
// borders fall. The line is one more than the line ends before the NUL.
TEST(StreamSourcesTest, AListCutAtANulIsNamedWithItsLine) {
  using namespace std::string_literals;
  std::string longer;
  for (int i = 0; i < 300; ++i) longer += "line" + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  const struct {
    std::string text;
    size_t line;  // 0: no NUL
  } cases[] = {
      {"a\nb\0c\n"s, 2},
      {"a\nb\n\0c"s, 3},
      {"a\r\n\0"s, 2},
      {"a\r\0"s, 2},
      {"\0"s, 1},
      {"a\0"s, 1},
      {"\xEF\xBB\xBF\0x"s, 1},
      {"\xFF\xFE"
       "a\0\n\0"s,
       1},
      {longer + "x\0"s, 301},
      {longer + "\0"s, 301},
      {"a\nb\n"s, 0},
  };
  testing::TempDir dir;
  const CodePage page = CodePage::Utf8();
  for (const auto& c : cases) {
    const std::string file = dir.Write("list.txt", c.text);
    const std::vector<std::pair<std::string, size_t>> expect =
        c.line ? std::vector<std::pair<std::string, size_t>>{{file, c.line}}
               : std::vector<std::pair<std::string, size_t>>{};
    testing::RecordingHost gathered;
    AddressList list, scratch;
    GatherSources(std::vector<std::string>{file}, list, scratch, page, gathered);
    EXPECT_EQ(gathered.cutAtNul, expect) << c.text;
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{0}}) {
      for (int mode = 0; mode < 3; ++mode) {
        testing::RecordingHost streamed;
        StreamReading how;
        how.chunkSize = chunk;
        how.inParts = mode == 1;
        how.countVerbatim = mode == 2;
        size_t n = 0;
        StreamSources(
            std::vector<std::string>{file}, page, streamed, [](const SourceBatch&) {}, how, n);
        EXPECT_EQ(streamed.cutAtNul, expect) << c.text << " chunk " << chunk << " mode " << mode;
      }
    }
  }
}

TEST(StreamSourcesTest, YieldsAndSkipsAsGatherSourcesDoes) {
  testing::TempDir dir;
  std::string big;
  for (int i = 0; i < 4001; ++i) big += i % 3 == 0 ? "a\r" : i % 3 == 1 ? "bb\n" : "c\r\n";
  const std::vector<std::string> sources{dir.Write("a.txt", big), "  ", dir.Path("missing.txt"),
                                         dir.Root().string(), dir.Write("b.txt", "x")};
  AddressList gathered, scratch;
  testing::RecordingHost whole;
  GatherSources(sources, gathered, scratch, CodePage::Utf8(), whole);
  for (size_t chunk : {1, 7, 1000, 0}) {
    testing::RecordingHost streamed;
    std::vector<std::string> got;
    StreamReading how;
    how.chunkSize = chunk;
    size_t n = 0;
    StreamSources(
        sources, CodePage::Utf8(), streamed,
        [&](const SourceBatch& batch) {
          EXPECT_EQ(batch.first, got.size());
          for (const auto& e : batch.entries) got.emplace_back(e.View());
        },
        how, n);
    EXPECT_EQ(n, gathered.Count());
    ASSERT_EQ(got.size(), gathered.Count());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], gathered[i]) << i;
    EXPECT_EQ(streamed.YieldsOf("reading"), whole.YieldsOf("reading"));
    EXPECT_EQ(streamed.skipped, whole.skipped);
  }
}

// The sink hears each source and chunk in the order its protocol gives: a source begins
// before its batches and ends after them, a skipped one is not heard of, and in parts
// every Part of a chunk comes (on the workers) between its BeforeParts and its Batch.
TEST(StreamSourcesTest, TheSinkIsCalledInTheOrderOfItsProtocol) {
  testing::TempDir dir;
  std::string big;
  for (int i = 0; i < 60000; ++i) big += "line" + std::to_string(i) + "\r\n";
  const std::vector<std::string> sources{dir.Write("a.txt", big), dir.Path("missing.txt"),
                                         dir.Write("b.txt", "x\ny")};
  class Recorder final : public BatchSink {
   public:
    void BeginSource(size_t source) override { calls.push_back("begin " + std::to_string(source)); }
    void BeforeParts(size_t n) override {
      EXPECT_EQ(partsLeft.load(), 0u);
      partsLeft = n;
      wanted = n;
    }
    void Part(size_t k, const SourcePart&) override {
      EXPECT_LT(k, wanted);
      --partsLeft;
    }
    void Batch(const SourceBatch& batch) override {
      EXPECT_EQ(partsLeft.load(), 0u);
      EXPECT_EQ(batch.parts.size(), wanted);
      if (calls.back() != "batch " + std::to_string(batch.source)) {
        calls.push_back("batch " + std::to_string(batch.source));
      }
      lines += batch.count;
    }
    void EndSource(size_t source) override { calls.push_back("end " + std::to_string(source)); }
    std::vector<std::string> calls;
    std::atomic<size_t> partsLeft{0};
    size_t wanted = 0;
    size_t lines = 0;
  };
  for (size_t chunk : {size_t{100000}, size_t{0}}) {
    testing::RecordingHost host;
    Recorder sink;
    StreamReading how;
    how.chunkSize = chunk;
    how.inParts = true;
    size_t n = 0;
    EXPECT_EQ(StreamSources(sources, CodePage::Utf8(), host, sink, how, n), StreamEnd::kRead);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"begin 0", "batch 0", "end 0", "begin 2",
                                                    "batch 2", "end 2"}));
    EXPECT_EQ(sink.lines, 60002u);
    EXPECT_EQ(n, 60002u);
  }
}

// The five streaming operations over sources whose lines cross every chunk border.
class StreamingOperationsTest : public ::testing::Test {
 protected:
  StreamingOperationsTest() {
    RegisterMainWindowTexts(texts, context.locale.Page());
    std::string mixed =
        "\xEF\xBB\xBFjo@x.com\r\nAnn@Mail.com\n\r\nbob@y.org\rz@123.cn\r\njos\xC3\xA9@x.com\r\n";
    // Lines already in the written form, which a merge only counts and copies.
    std::string clean;
    for (int i = 0; i < 2500; ++i) clean += "c" + std::to_string(i % 13) + "@mail.com\r\n";
    std::string big;
    for (int i = 0; i < 4500; ++i) {
      big += i % 7 == 0 ? "m@mail.com" : "u" + std::to_string(i % 10);
      big += i % 5 == 0 ? "\r" : i % 5 == 1 ? "\n" : "\r\n";
    }
    sources = dir.Write("a.txt", mixed) + "\n" + dir.Write("b.txt", big) + "\n" +
              dir.Write("c.txt", std::string("last\r\ncut\0gone\r\n", 16)) + "\n" +
              dir.Path("a.txt") + "\n" + dir.Write("d.txt", clean);
    exclusions = dir.Write("x.txt", "ANN@mail.com\r\n\r\nU3\nnobody\r\nJOS\xC3\x89@X.COM\n");
  }

  AddressList LoadedExclusions() const {
    AddressList list;
    ReadAddressFile(exclusions, list, true);
    return list;
  }

  struct Run {
    OperationResult result;
    std::vector<std::string> shown, stages;
    std::vector<size_t> yields;
    std::vector<std::string> files;
  };

  Run RunAll(size_t chunk, const std::string& op, bool removed = false) {
    context.streamChunk = chunk;
    FrameInputs in{context};
    in.sourceText = sources;
    in.sourceLines = SplitMemoLines(sources);
    in.outPath = dir.Path("out.txt");
    if (removed) in.removedPath = dir.Path("removed.txt");
    testing::RecordingHost host;
    Run run;
    if (op == "merge") run.result = MergeOutput(in, texts, host);
    if (op == "append") run.result = AppendSuffixOutput(in, ", ", texts, host);
    if (op == "delete") run.result = DeleteByKeywordOutput(in, " mail, 123 ", texts, host);
    if (op == "exclude") run.result = ExcludeOutput(in, exclusions, texts, host);
    if (op == "split") run.result = SplitOutput(in, 1000, texts, host);
    run.shown = host.shown;
    run.stages = host.stages;
    run.yields = host.yields;
    if (op == "split") {
      for (int k = 1; k <= 9; ++k)
        run.files.push_back(testing::TempDir::Read(dir.Path("out" + std::to_string(k) + ".txt")));
    } else {
      run.files.push_back(testing::TempDir::Read(in.outPath));
    }
    if (removed) run.files.push_back(testing::TempDir::Read(in.removedPath));
    return run;
  }

  testing::TempDir dir;
  OperationContext context{SystemLocale::FromEnvironment()};
  TeLanguage texts;
  std::string sources, exclusions;
};

TEST_F(StreamingOperationsTest, EveryChunkSizeWritesReportsAndYieldsAlike) {
  // The whole-list form of each operation, for the usual chunk size.
  AddressList all, scratch;
  testing::RecordingHost quiet;
  GatherSources(SplitMemoLines(sources), all, scratch, context.locale.Page(), quiet);
  ASSERT_EQ(all.Count(), 4500u + 2 * 6 + 2 + 2500);
  std::string merged;
  for (size_t i = 0; i < all.Count(); ++i) merged.append(all[i]).append("\r\n");

  for (const std::string op : {"merge", "append", "delete", "exclude", "split"}) {
    const Run usual = RunAll(0, op);
    EXPECT_EQ(usual.result.outcome, Outcome::kDone) << op;
    EXPECT_EQ(usual.result.inputCount, all.Count()) << op;
    if (op == "merge") {
      EXPECT_EQ(usual.files[0], merged);
    }
    if (op == "split") {
      std::string joined;
      for (const std::string& f : usual.files) joined += f;
      EXPECT_EQ(joined, merged);
      EXPECT_TRUE(usual.files[8].empty()) << "eight pieces only";
    }
    if (op == "exclude") {
      AddressList left = all;
      testing::RecordingHost ignored;
      RemoveExcluded(left, LoadedExclusions(), context.locale, ignored);
      EXPECT_EQ(usual.result.exclusionCount, 5u);
      EXPECT_EQ(usual.result.outputCount, left.Count());
      std::string kept;
      for (size_t i = 0; i < left.Count(); ++i) kept.append(left[i]).append("\r\n");
      EXPECT_EQ(usual.files[0], kept);
    }
    for (size_t chunk : {1, 3, 7, 64}) {
      const Run small = RunAll(chunk, op);
      EXPECT_EQ(small.files, usual.files) << op << " " << chunk;
      EXPECT_EQ(small.shown, usual.shown) << op << " " << chunk;
      EXPECT_EQ(small.yields, usual.yields) << op << " " << chunk;
      EXPECT_EQ(small.stages, usual.stages) << op << " " << chunk;
    }
  }
}

TEST_F(StreamingOperationsTest, BigChunksFilteredInPartsWriteAsTheWholeList) {
  // Chunks large enough to be cut and filtered in parts on several threads, with the
  // removed file beside the output; a non-ASCII entry comes only in a later chunk.
  std::mt19937 rng(5);
  std::string big;
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; big.size() < 600000; ++i) {
    big += i % 11 == 0   ? "Mail" + std::to_string(i) + "@x.com"
           : i % 17 == 0 ? std::string("U3")
           : i == 30000  ? std::string("jos\xC3\xA9@x.com")
                         : "u" + std::to_string(i) + "@y.org";
    big += ends[rng() % 3];
  }
  sources = dir.Write("big.txt", big) + "\n" + dir.Path("a.txt");
  AddressList all, scratch;
  testing::RecordingHost quiet;
  GatherSources(SplitMemoLines(sources), all, scratch, context.locale.Page(), quiet);
  auto written = [](const AddressList& list, std::string_view lineEnd) {
    std::string text;
    for (size_t i = 0; i < list.Count(); ++i) text.append(list[i]).append(lineEnd);
    return text;
  };
  for (const std::string op : {"append", "delete", "exclude"}) {
    const Run parts = RunAll(0, op, true);
    EXPECT_EQ(parts.result.inputCount, all.Count()) << op;
    AddressList left = all;
    if (op == "delete") {
      RemoveByKeywords(left, SplitKeywords(NormaliseKeywords(" mail, 123 ")), quiet);
    } else if (op == "exclude") {
      RemoveExcluded(left, LoadedExclusions(), context.locale, quiet);
    }
    EXPECT_EQ(parts.result.outputCount, left.Count()) << op;
    EXPECT_EQ(parts.files[0], written(left, op == "append" ? ", \r\n" : "\r\n")) << op;
    const Run small = RunAll(4099, op, true);
    EXPECT_EQ(small.files, parts.files) << op;
    EXPECT_EQ(small.shown, parts.shown) << op;
    EXPECT_EQ(small.yields, parts.yields) << op;
  }
}

TEST_F(StreamingOperationsTest, YieldsComeInTheOrderOfTheWholeListWalk) {
  // Reading before entries 0, 2000, 4000 ... of each file, then the operation's own loop:
  // the filters walk from the last position down, appending from the first up.
  const Run excluded = RunAll(3, "exclude");
  const size_t n = excluded.result.inputCount;
  std::vector<size_t> expect{0, 0, 2000, 4000, 0, 0, 0, 2000};
  for (size_t at = (n - 1) / 2000 * 2000 + 2000; at >= 2000;) expect.push_back(at -= 2000);
  EXPECT_EQ(excluded.yields, expect);
  const Run appended = RunAll(3, "append");
  expect.resize(8);
  for (size_t at = 0; at < n; at += 2000) expect.push_back(at);
  EXPECT_EQ(appended.yields, expect);
}

}  // namespace
}  // namespace tolvarix
