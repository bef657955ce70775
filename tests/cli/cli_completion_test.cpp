// The bash completion offers what the program's tables hold: each operation's own
// options, the common ones, and the values of --format and --line-end.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_operations.h"
#include "cli/cli_options.h"
#include "faults/child_process.h"

namespace tolvarix {
namespace {

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// What the completion offers for the command line `words`, the last one being completed.
std::set<std::string> Offered(const std::vector<std::string>& words) {
  std::string script = ". " + std::string(kBashCompletion) + "; . \"$0\"; COMP_WORDS=(";
  for (const std::string& w : words) script += " '" + w + "'";
  script +=
      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"${COMP_WORDS[*]}\"; "
      "COMP_POINT=${#COMP_LINE}; _tolvarix_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const testing::ChildResult r = testing::RunProgram(
      "/bin/bash", {"-c", script, TOLVARIX_SOURCE_DIR "/data/completion/tolvarix-cli"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> offered;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) offered.insert(line);
  }
  return offered;
}

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/bin/bash", X_OK) != 0 || ::access(kBashCompletion, R_OK) != 0) {
      GTEST_SKIP() << "no bash-completion";
    }
  }
};

TEST_F(CompletionTest, EachOperationsOwnOptions) {
  for (const CliOperation& op : CliOperations()) {
    SCOPED_TRACE(op.name);
    std::set<std::string> expected = {"-o", "-q", "-h"};
    for (const CliOptionRow& row : CliOptionTable()) {
      if (OptionFits(row, op.name)) expected.insert("--" + std::string(row.name));
    }
    EXPECT_EQ(Offered({"tolvarix-cli", std::string(op.name), "-"}), expected);
    // Also after other options and a source, with the operation among them.
    EXPECT_EQ(Offered({"tolvarix-cli", "-q", "-o", "out.txt", std::string(op.name), "a.txt", "-"}),
              expected);
  }
  // Before the operation: the options every operation takes.
  std::set<std::string> common = {"-o", "-q", "-h"};
  for (const CliOptionRow& row : CliOptionTable()) {
    if (row.operations.empty()) common.insert("--" + std::string(row.name));
  }
  EXPECT_EQ(Offered({"tolvarix-cli", "-"}), common);
}

TEST_F(CompletionTest, OperationsAndValues) {
  std::set<std::string> operations;
  for (const CliOperation& op : CliOperations()) operations.insert(std::string(op.name));
  EXPECT_EQ(Offered({"tolvarix-cli", ""}), operations);
  EXPECT_EQ(Offered({"tolvarix-cli", "d"}), (std::set<std::string>{"dedupe", "delete"}));
  EXPECT_EQ(Offered({"tolvarix-cli", "stats", "--format", ""}),
            (std::set<std::string>{"text", "csv", "json"}));
  EXPECT_EQ(Offered({"tolvarix-cli", "stats", "--format=j"}), (std::set<std::string>{"json"}));
  EXPECT_EQ(Offered({"tolvarix-cli", "merge", "--line-end", ""}),
            (std::set<std::string>{"crlf", "lf"}));
  EXPECT_EQ(Offered({"tolvarix-cli", "dedupe", "--line-end=c"}), (std::set<std::string>{"crlf"}));
  EXPECT_TRUE(Offered({"tolvarix-cli", "split", "--size", ""}).empty());
}

}  // namespace
}  // namespace tolvarix
