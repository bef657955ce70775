// stats of a list larger than the memory budget: the same report, byte for byte, as the
// count of the list held in memory.

#include <filesystem>
#include <string>

#include "fault_fixture.h"

namespace tolvarix::testing {
namespace {

// In both locales, both match modes and every format, for a list of case variants (ß and
// SS among them), domains spelt in Unicode and as A-labels, quoted local parts with an
// "@", blank lines, lines without an "@" and with several.
TEST(StatsBeyondMemoryTest, SameReportAsInMemory) {
  TempDir dir;
  const std::vector<std::string> bases = {
      "anna@Example.com", "b@STRASSE.de", "c@straße.de", "张伟@例子.中国", "z@xn--fsqu00a.cn",
      "\"a@b\"@q.org",    "  ",           "no-at",       "a@b@c.de",       "Zoë@exämple.cn",
      "lee@BÜCHER.de",    "x@bücher.DE"};
  std::string text;
  for (size_t i = 0; i < 12000; ++i) {
    std::string e = bases[(i * 7 + i / 5) % bases.size()] + std::to_string(i % 1499);
    if (i % 3 == 0) {
      for (char& c : e) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    text += e + (i % 4 ? "\r\n" : "\n");
  }
  const std::string list = dir.Write("list.txt", text);
  const std::string spill = dir.Path("spill");
  std::filesystem::create_directory(spill);
  for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8"}) {
    for (const char* match : {"exact", "mailbox"}) {
      for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(std::string(locale) + " " + match + " " + format);
        ChildLimits limits;
        limits.env = {{"LC_ALL", locale}};
        const std::vector<std::string> args = {"stats", "--match", match, "--format", format};
        std::vector<std::string> small = args;
        small.insert(small.end(), {"--memory", "64K", "--temporary-directory", spill, list});
        std::vector<std::string> whole = args;
        whole.push_back(list);
        const ChildResult inMemory = RunCli(whole, limits);
        const ChildResult spilled = RunCli(small, limits);
        EXPECT_EQ(inMemory.exitCode, 0) << inMemory.err;
        EXPECT_EQ(spilled.exitCode, 0) << spilled.err;
        EXPECT_GT(inMemory.out.size(), 1000u);
        EXPECT_TRUE(spilled.out == inMemory.out) << "the reports differ";
        EXPECT_TRUE(std::filesystem::is_empty(spill));
      }
    }
  }
}

}  // namespace
}  // namespace tolvarix::testing
