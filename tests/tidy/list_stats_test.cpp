/*
 * Checks the figures ComputeListStats draws from a list, and the table, CSV and JSON made from
 * them. The counts are tied to other operations: those by reason must match what CheckOutput gives
 * for the same file, and the distinct count must match what DedupeAddressList keeps. Tests of the
 * reports mostly fill a ListStats by hand, so layout, padding, cutting and escaping are checked
 * apart from the counting. Domains are counted by plain comparison or by mailbox, and the mailbox
 * way merges more spellings.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/compare_no_case.h"
#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/check_output.h"
#include "tidy/ops/list_stats.h"
#include "tidy/sort/dedupe_address_list.h"

namespace tolvarix {
namespace {

using testing::FileText;
using testing::ListOf;
using testing::RecordingHost;
using testing::TempDir;

// Also checks that computing leaves the list's entries and their order as they were, so each test
// that calls this covers that too.
ListStats StatsOf(const std::vector<std::string>& entries,
                  const SystemLocale& locale = TestContext().locale, bool byMailbox = false) {
  RecordingHost host;
  AddressList list = ListOf(entries);
  ListStats stats = ComputeListStats(list, locale, host, byMailbox);
  // The entries stand as read again.
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(list.Entries()[i].View(), entries[i]);
  return stats;
}

TEST(ListStatsTest, CountsEveryKindOfEntry) {
  const ListStats s = StatsOf({"a@x.com", "A@X.com", "b@x.com", "", " \t", "bare", "q@r@s",
                               "a@x.com", "c@Y.org", "B@x.COM", "d@"});
  EXPECT_EQ(s.entries, 11u);
  EXPECT_EQ(s.blank, 2u);
  EXPECT_EQ(s.withoutAt, 3u);  // the two blank ones and "bare"
  EXPECT_EQ(s.severalAt, 1u);
  // {a@x.com, A@X.com, a@x.com} and {b@x.com, B@x.COM}; an exact copy alone is no variant.
  EXPECT_EQ(s.caseGroups, 2u);
  EXPECT_EQ(s.caseEntries, 5u);
  EXPECT_EQ(s.distinct, 8u);
  // Larger counts come first and equal counts go by name, so the empty domain leads those with a
  // single entry.
  EXPECT_EQ(s.domains, (std::vector<DomainCount>{
                           {"x.com", 5, ""}, {"", 1, ""}, {"r@s", 1, ""}, {"y.org", 1, ""}}));
}

// The counts by reason are the verdicts check gives the same list: what its invalid file
// names and what it keeps, by mailbox too, for a list with an entry of every reason.
TEST(ListStatsTest, CountsByReasonAreWhatCheckGives) {
  // The long entries sit one past the usual mail limits: 2 + 241 + 12 = 255 octets in all, 65
  // before the "@", 64 in one label. The two bob entries are one mailbox in two spellings, yet
  // each must be counted under its reason.
  std::vector<std::string> entries = {"a@example.com",
                                      "A@example.com",
                                      "c@[192.0.2.1]",
                                      "",
                                      "a\xff@example.com",
                                      "alice@example.com ",
                                      "a\x7f@example.com",
                                      "a\u200Bb@example.com",
                                      "a@" + std::string(241, 'b') + ".example.com",
                                      "alice.example.com",
                                      "@example.com",
                                      std::string(65, 'a') + "@example.com",
                                      "\"abc@example.com",
                                      "al..ice@example.com",
                                      "a b@example.com",
                                      "q@r@s",
                                      "alice@",
                                      "alice@[1.2.3.256]",
                                      "alice@example..com",
                                      "a@" + std::string(64, 'b') + ".com",
                                      "alice@-example.com",
                                      "alice@localhost",
                                      "alice@127.0.0.1",
                                      "bob@b\u00FCcher.de",
                                      "bob@B\u00DCCHER.DE"};
  // Short as written, over 253 octets as A-labels.
  std::string domain = "\u00FC";
  // Makes 40 labels of two octets with 39 dots, 119 octets as written. As an A-label each is the
  // seven octets xn--tda, so the domain grows to 40 * 7 + 39 = 319.
  for (int k = 0; k < 39; ++k) domain += ".\u00FC";
  entries.push_back("a@" + domain);

  const OperationContext context{SystemLocale::FromName("en_US.UTF-8")};
  TeLanguage texts;
  RegisterMainWindowTexts(texts, context.locale.Page());
  TempDir dir;
  RecordingHost host;
  FrameInputs in{context};
  in.sourceText = dir.Write("in.txt", FileText(entries));
  in.sourceLines = {in.sourceText};
  in.outPath = dir.Path("out.txt");
  in.removedPath = dir.Path("invalid.txt");
  CheckCounts counts;
  ASSERT_EQ(CheckOutput(in, texts, host, &counts).outcome, Outcome::kDone);
  // Each invalid line is the entry, its reason and the detail, apart by tabs.
  std::array<size_t, kCheckReasons> invalid{};
  const std::string refused = TempDir::Read(in.removedPath);
  for (size_t start = 0, end; start < refused.size(); start = end + 2) {
    end = refused.find("\r\n", start);
    const std::string line = refused.substr(start, end - start);
    // Found from the right, so tabs in the entry would not shift the reason. In `x`, tab, `no-at`,
    // tab, the tabs are at 1 and 7, so the reason starts at 2 and is 7 - 2 = 5 long.
    const size_t detail = line.rfind('\t');
    const size_t reason = line.rfind('\t', detail - 1) + 1;
    for (size_t r = 0; r < kCheckReasons; ++r) {
      invalid[r] += line.substr(reason, detail - reason) == ReasonName(static_cast<CheckReason>(r));
    }
  }
  const std::string kept = TempDir::Read(in.outPath);
  size_t keptLines = 0;
  for (size_t at = kept.find("\r\n"); at != std::string::npos; at = kept.find("\r\n", at + 2)) {
    ++keptLines;
  }

  // Both passes are held to the counts of the one check run above: matching by mailbox changes
  // which entries are alike, not the verdict on each.
  for (const bool byMailbox : {false, true}) {
    in.matchMailbox = byMailbox;
    ListStats s;
    ASSERT_EQ(ListStatsOf(in, texts, host, s).outcome, Outcome::kDone);
    EXPECT_EQ(s.byReason, counts.byReason) << byMailbox;
    EXPECT_EQ(s.Kept(), keptLines);
    EXPECT_EQ(s.Kept() + s.Refused(), entries.size());
    for (size_t r = 0; r < kCheckReasons; ++r) {
      const auto reason = static_cast<CheckReason>(r);
      EXPECT_GT(s.byReason[r], 0u) << ReasonName(reason);  // the list has every reason
      // Accepted reasons are not looked for in the invalid file; the comparison of the kept total
      // above covers them.
      if (!IsAccepted(reason)) {
        EXPECT_EQ(s.byReason[r], invalid[r]) << ReasonName(reason);
      }
    }
  }
}

// Domains are classed as grouping by domain classes them, shown in lower case; by mailbox
// on the mapped domain, with the A-label beside the U-label. An "@" inside a quoted local
// part is not a second one.
TEST(ListStatsTest, DomainsByTheComparisonAndByMailbox) {
  const std::vector<std::string> entries = {"a@\u00E9t\u00E9.com",
                                            "b@\u00C9T\u00C9.COM",
                                            "c@b\u00FCcher.de",
                                            "d@B\u00DCCHER.DE",
                                            "e@XN--BCHER-KVA.DE",
                                            "f@example.com",
                                            "g@\uFF45xample.com",
                                            "h@example\u3002com",
                                            "\"i@j\"@EXAMPLE.com",
                                            "\"k\\\"@\"@example.com",
                                            "l@m@n"};
  // The plain way splits l@m@n at its first "@", giving m@n; the mailbox way splits at the last,
  // giving n. The full-width e, the ideographic dot and the A-label stay domains of their own
  // here, but by mailbox they join example.com (3 + 2 = 5) and the U-label (2 + 1 = 3). Either way
  // the counts add up to the 11 entries.
  const ListStats exact = StatsOf(entries);
  EXPECT_EQ(exact.severalAt, 1u);
  EXPECT_EQ(exact.domains, (std::vector<DomainCount>{{"example.com", 3, ""},
                                                     {"b\u00FCcher.de", 2, ""},
                                                     {"\u00E9t\u00E9.com", 2, ""},
                                                     {"example\u3002com", 1, ""},
                                                     {"m@n", 1, ""},
                                                     {"xn--bcher-kva.de", 1, ""},
                                                     {"\uFF45xample.com", 1, ""}}));
  const ListStats mailbox = StatsOf(entries, TestContext().locale, true);
  EXPECT_EQ(mailbox.severalAt, 1u);
  EXPECT_EQ(mailbox.domains, (std::vector<DomainCount>{{"example.com", 5, ""},
                                                       {"b\u00FCcher.de", 3, "xn--bcher-kva.de"},
                                                       {"\u00E9t\u00E9.com", 2, "xn--t-9fab.com"},
                                                       {"n", 1, ""}}));
  EXPECT_NE(StatsText(mailbox, CodePage::Utf8()).find("  b\u00FCcher.de (xn--bcher-kva.de)  3  "),
            std::string::npos);
  // In a double-byte page too, the letters beyond a-z are lowered.
  const SystemLocale gbk = SystemLocale::FromName("zh_CN.GBK");
  const CodePage& page = gbk.Page();
  // In GBK the second byte of a character can have the value of a letter A-Z, so lowering has to
  // go by whole characters. The capital and the small alpha must end as one domain counted twice.
  const ListStats wide = StatsOf(
      {"a@" + page.FromUtf8("\u0391\u5F20.CN"), "b@" + page.FromUtf8("\u03B1\u5F20.cn")}, gbk);
  EXPECT_EQ(wide.domains, (std::vector<DomainCount>{{page.FromUtf8("\u03B1\u5F20.cn"), 2, ""}}));
}

// JSON keeps every byte: one not valid in the page is its own escape. The table pads by
// the columns a terminal gives a character, not by bytes.
TEST(ListStatsTest, JsonIsLosslessAndTheTablePadsByWidth) {
  ListStats s;
  // Two invalid bytes must stay apart: FF turns into DCFF and FE into DCFE, where one shared
  // replacement character would make them look alike.
  s.domains = {{"\xFF", 2, ""}, {"\xFE", 1, ""}};
  EXPECT_NE(
      StatsJson(s, CodePage::Utf8())
          .find("[{\"domain\":\"\\uDCFF\",\"count\":2},{\"domain\":\"\\uDCFE\",\"count\":1}]"),
      std::string::npos);
  // The widest name takes 2 + 2 + 3 = 7 columns though it is 9 bytes long. The other two take 4,
  // as the combining accent adds none, so they get 3 blanks of padding and the 2 of the gap.
  s.domains = {{"\u5F20\u4E09.cn", 2, ""}, {"a.cn", 1, ""}, {"e\u0301.cn", 1, ""}};
  const std::string text = StatsText(s, CodePage::Utf8());
  EXPECT_NE(text.find("\n  \u5F20\u4E09.cn  2  "), std::string::npos) << text;
  EXPECT_NE(text.find("\n  a.cn     1  "), std::string::npos) << text;
  EXPECT_NE(text.find("\n  e\u0301.cn     1  "), std::string::npos) << text;
  // Adds 2 for the wide character, 1 for the invalid byte, 2 for the full-width A, 1 for e and 0
  // for its accent.
  EXPECT_EQ(DisplayWidth("\u5F20\xFF\uFF21e\u0301", CodePage::Utf8()), 6u);
}

TEST(ListStatsTest, DistinctIsWhatDedupeKeepsOnRandomLists) {
  for (const char* name : {"en_US.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    const CodePage& page = locale.Page();
    const std::vector<std::string> pieces = {
        "ann",
        "ANN",
        "@x",
        "@X",
        "-",
        " ",
        page.FromUtf8("é"),
        page.FromUtf8("É"),
        page.FromUtf8("张"),
        "\xE0",
        "\xC3",
        "K",
        page.FromUtf8("\u212A")};  // the Kelvin sign folds to k
    std::mt19937 random(5);
    std::vector<std::string> entries;
    for (int i = 0; i < 30000; ++i) {
      std::string e;
      // At most three of 13 pieces give no more than 1 + 13 + 169 + 2197 = 2380 different strings,
      // so 30,000 entries are full of repeats.
      for (int k = static_cast<int>(random() % 4); k > 0; --k)
        e += pieces[random() % pieces.size()];
      entries.push_back(e);
    }
    AddressList deduped = ListOf(entries);
    DedupeAddressList(deduped, locale);
    const ListStats s = StatsOf(entries, locale);
    EXPECT_EQ(s.distinct, deduped.Count()) << name;
    size_t withAt = 0;
    for (const DomainCount& d : s.domains) withAt += d.count;
    EXPECT_EQ(withAt, s.entries - s.withoutAt) << name;
  }
}

TEST(ListStatsTest, Reports) {
  ListStats s;
  s.entries = 9;
  s.blank = 1;
  s.withoutAt = 2;
  s.severalAt = 0;
  s.caseGroups = 1;
  s.caseEntries = 3;
  s.distinct = 6;
  s.byReason[static_cast<size_t>(CheckReason::kValid)] = 5;
  s.byReason[static_cast<size_t>(CheckReason::kAddressLiteral)] = 1;
  s.byReason[static_cast<size_t>(CheckReason::kBlankAround)] = 1;
  s.byReason[static_cast<size_t>(CheckReason::kNoAt)] = 2;
  s.domains = {{"X.COM", 4, ""}, {"=CMD", 2, ""}, {"A\x1B[2J", 1, ""}, {"B,\"C", 1, ""}};
  // The limit of 2 folds the last two domains into one line with their sum. The longest bar has 30
  // marks for the largest count, 4, so 2 gets 15, and 1 gets 7.5, shown as 8 in the next check.
  EXPECT_EQ(StatsText(s, CodePage::Utf8(), 2),
            "entries read: 9\n"
            "blank entries: 1\n"
            "entries without \"@\": 2\n"
            "entries with several \"@\": 0\n"
            "entries that differ from another only in letter case: 3 in 1 groups\n"
            "distinct entries: 6\n"
            "entries check keeps: 6\n"
            "  valid            5\n"
            "  address-literal  1\n"
            "entries check refuses: 3\n"
            "  blank-around     1\n"
            "  no-at            2\n"
            "domains: 4\n"
            "  X.COM  4  ##############################\n"
            "  =CMD   2  ###############\n"
            "  the other 2 domains: 2\n");
  EXPECT_NE(StatsText(s, CodePage::Utf8()).find("\n  A\\x1B[2J  1  ########\n"), std::string::npos);
  // A cell a spreadsheet would run stays text.
  std::string reasons = "\r\nreason,count\r\n";
  // Unlike the table, the CSV lists reasons with a count of 0 too.
  for (size_t r = 0; r < kCheckReasons; ++r) {
    reasons += std::string(ReasonName(static_cast<CheckReason>(r))) + ',' +
               std::to_string(s.byReason[r]) + "\r\n";
  }
  EXPECT_EQ(StatsCsv(s),
            "domain,count\r\nX.COM,4\r\n\"'=CMD\",2\r\nA\x1B[2J,1\r\n\"B,\"\"C\",1\r\n" + reasons);
  EXPECT_EQ(StatsJson(s, CodePage::Utf8()),
            "{\"entries\":9,\"blank\":1,\"withoutAt\":2,\"severalAt\":0,\"caseGroups\":1,"
            "\"caseEntries\":3,\"distinct\":6,\"kept\":6,\"refused\":3,\"byReason\":{"
            "\"valid\":5,\"address-literal\":1,\"empty\":0,\"bad-encoding\":0,"
            "\"blank-around\":1,\"control-char\":0,\"invisible-char\":0,\"too-long\":0,"
            "\"no-at\":2,\"empty-local\":0,\"local-too-long\":0,\"unclosed-quote\":0,"
            "\"dot-misplaced\":0,\"bad-local-char\":0,\"empty-domain\":0,\"bad-literal\":0,"
            "\"empty-label\":0,\"label-too-long\":0,\"domain-too-long\":0,\"domain-idna\":0,"
            "\"one-label\":0,\"numeric-tld\":0},"
            "\"domains\":[{\"domain\":\"X.COM\",\"count\":4},"
            "{\"domain\":\"=CMD\",\"count\":2},{\"domain\":\"A\\u001B[2J\",\"count\":1},"
            "{\"domain\":\"B,\\\"C\",\"count\":1}]}\n");
  // With no domains there is no largest count to scale bars by, and a limit of 0 gives the same
  // text as the default.
  EXPECT_EQ(StatsText(ListStats{}, CodePage::Utf8()), StatsText(ListStats{}, CodePage::Utf8(), 0));
}

// A long domain is cut in the table, at a character's end, so the report stays small
// whatever the list holds.
TEST(ListStatsTest, LongDomainsAreCutInTheTable) {
  for (const char* name : {"UTF-8", "GBK"}) {
    const CodePage page = CodePage::FromName(name);
    const std::string wide = page.FromUtf8("张");
    ASSERT_EQ(wide.size(), std::string(name) == "GBK" ? 2u : 3u);
    std::string longest = "X";
    while (longest.size() < 10'000'000) longest += wide;
    ListStats s;
    s.domains = {{longest, 2, ""}, {"A.COM", 1, ""}, {"B" + std::string(100, 'C'), 1, ""}};
    const std::string text = StatsText(s, page);
    EXPECT_LT(text.size(), 1000u) << name;
    const size_t start = text.find("\n  X") + 3;
    const std::string shown = text.substr(start, text.find("...", start) + 3 - start);
    // Cut by columns: "X", 28 wide characters of two columns each, "...".
    EXPECT_EQ(DisplayWidth(shown, page), kStatsNameWidth) << name;
    // Whole characters only: the shown bytes are the domain's first ones, then "...".
    EXPECT_EQ(shown.substr(0, shown.size() - 3), longest.substr(0, shown.size() - 3)) << name;
    // Takes off the X and the three dots; what is left must be whole wide characters, 28 * 3 = 84
    // bytes in UTF-8 or 28 * 2 = 56 in GBK.
    EXPECT_EQ((shown.size() - 4) % wide.size(), 0u) << name;
    EXPECT_NE(text.find("\n  A.COM" + std::string(kStatsNameWidth - 5 + 2, ' ') + "1  "),
              std::string::npos)
        << text;
    // One B, 56 times C and three dots fill the 60 columns.
    EXPECT_NE(text.find("  B" + std::string(kStatsNameWidth - 4, 'C') + "...  1  "),
              std::string::npos)
        << text;
  }
}

// A spreadsheet may split cells at "," or ";" and runs a cell that starts with a formula
// sign: every such cell is quoted, and every piece that would start a cell is kept text.
TEST(ListStatsTest, CsvCellsStayText) {
  // An apostrophe goes in where a formula sign would start a cell: at the front and after a comma,
  // semicolon or tab. `A;=1...` gets both marks, quotes for the semicolon and an apostrophe after
  // it, while the signs inside A=B+C start no cell and stay as they are.
  const struct {
    std::string domain, cell;
  } cases[] = {
      {"X.COM", "X.COM"},
      {"=CMD", "\"'=CMD\""},
      {"+1", "\"'+1\""},
      {"-1", "\"'-1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tX", "\"'\tX\""},
      {"\rX", "\"'\rX\""},
      {"A;B", "\"A;B\""},
      {"A;=1+CMD|' /C CALC'!A0", "\"A;'=1+CMD|' /C CALC'!A0\""},
      {"A,@X;-Y", "\"A,'@X;'-Y\""},
      {"A\t=X", "A\t'=X"},
      {"B,\"C", "\"B,\"\"C\""},
      {"A\nB", "\"A\nB\""},
      {"A=B+C", "A=B+C"},
  };
  for (const auto& c : cases) {
    ListStats s;
    s.domains = {{c.domain, 3, ""}};
    // The blank line right after the row shows that the domain table ends there, even for a domain
    // that holds a line break.
    EXPECT_TRUE(StatsCsv(s).starts_with("domain,count\r\n" + c.cell + ",3\r\n\r\n")) << c.domain;
  }
}

}  // namespace
}  // namespace tolvarix
