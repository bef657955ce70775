// The output-path rule and the folder walk behind the select-all button.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ToolsUnit/folder_walk.h"
#include "ToolsUnit/output_path_rule.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// An extension starts at the last dot behind the last separator, and slash, backslash and colon
// all count as separators. In d:\a.b\out the dot belongs to the folder, so .txt is appended. In
// /a/.hidden the whole name counts as extension and is replaced, leaving /a/.txt.
TEST(OutputPathRuleTest, ForcesTxtExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"out.csv", "out.txt"},         {"out", "out.txt"},
      {"a.b/out", "a.b/out.txt"},     {"/home/u/a.b/out.csv", "/home/u/a.b/out.txt"},
      {"d:\\out.csv", "d:\\out.txt"}, {"d:\\a.b\\out", "d:\\a.b\\out.txt"},
      {"d:out", "d:out.txt"},         {"out.txt", "out.txt"},
      {"/a/.hidden", "/a/.txt"},      {"", ".txt"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ForceTxtExtension(in), want) << in;
}

// The slash stays so that a file name can be appended directly; a bare name has no folder part and
// gives an empty string.
TEST(FolderWalkTest, FolderOfFileKeepsTrailingSlash) {
  EXPECT_EQ(FolderOfFile("/data/mail/a.txt"), "/data/mail/");
  EXPECT_EQ(FolderOfFile("/a.txt"), "/");
  EXPECT_EQ(FolderOfFile("a.txt"), "");
}

// Collects the paths in the order the walk reports them, which the depth-first check below relies
// on.
std::vector<std::string> Walk(const std::string& folder) {
  std::vector<std::string> out;
  WalkFolder(folder, [&](const std::string& p) { out.push_back(p); });
  return out;
}

TEST(FolderWalkTest, ListsEveryFileOnceDepthFirstAndSurvivesLinkLoops) {
  TempDir dir;
  const fs::path root = dir.Root();
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(root / "empty");
  dir.Write("a.txt", "");
  dir.Write(".hidden", "");
  dir.Write("sub/b.txt", "");
  dir.Write("sub/deeper/c", "");
  fs::create_directory_symlink(root, root / "sub" / "loop");
  // A link with no target is not a folder to enter, so it is listed like a file. The loop link
  // leads back to the root, already being walked, and adds nothing.
  fs::create_symlink(root / "nowhere", root / "dangling");

  const std::string base = root.string() + "/";
  std::vector<std::string> got = Walk(base);
  std::vector<std::string> want = {base + "a.txt", base + ".hidden", base + "sub/b.txt",
                                   base + "sub/deeper/c", base + "dangling"};
  // The file system does not promise an order of entries, so the contents are compared sorted,
  // while got keeps the walk's order for the check that follows.
  std::vector<std::string> sortedGot = got;
  std::sort(sortedGot.begin(), sortedGot.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sortedGot, want);

  // The entries of a subfolder stand together, where the subfolder was met.
  auto first = std::find_if(got.begin(), got.end(),
                            [&](const std::string& p) { return p.starts_with(base + "sub/"); });
  ASSERT_NE(first, got.end());
  // Two files lie below sub, b.txt and deeper/c, so the first match and the one after it must both
  // have the prefix.
  EXPECT_TRUE(std::all_of(first, first + 2,
                          [&](const std::string& p) { return p.starts_with(base + "sub/"); }));

  // Without the trailing separator the result is the same.
  EXPECT_EQ(Walk(root.string()), got);
}

// Folder links that are no loop can still reach one folder by many paths: two links in
// each level to the next make 2^levels paths to the last. Each folder is walked once.
TEST(FolderWalkTest, AFolderReachedByManyLinksIsWalkedOnce) {
  TempDir dir;
  const fs::path root = dir.Root();
  // With 14 levels, 2^14 = 16384 paths lead to d14, yet the walk may report just 15 files, one for
  // each folder d0 to d14.
  constexpr int kLevels = 14;
  for (int level = 0; level <= kLevels; ++level) {
    const std::string name = "d" + std::to_string(level);
    fs::create_directory(root / name);
    dir.Write(name + "/file" + std::to_string(level), "");
    if (level == 0) continue;
    // The folders are siblings under the root, so from d0 the links are the only way to the next
    // level.
    const fs::path previous = root / ("d" + std::to_string(level - 1));
    fs::create_directory_symlink(root / name, previous / "left");
    fs::create_directory_symlink(root / name, previous / "right");
  }
  const std::vector<std::string> got = Walk(dir.Path("d0"));
  EXPECT_EQ(got.size(), static_cast<size_t>(kLevels + 1));
  for (int level = 0; level <= kLevels; ++level) {
    const std::string file = "/file" + std::to_string(level);
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [&](const std::string& p) { return p.ends_with(file); }),
              1)
        << file;
  }
}

TEST(FolderWalkTest, FolderThatCannotBeListedGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(Walk(dir.Path("missing")).empty());
  EXPECT_TRUE(Walk(dir.Write("file", "")).empty());
  // Root is not held back by permission bits, so the locked folder would be listed. The two checks
  // above have run by then.
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder; the permission case needs a user";
  fs::create_directories(dir.Root() / "locked");
  dir.Write("locked/x", "");
  dir.Write("y", "");
  fs::permissions(dir.Root() / "locked", fs::perms::none);
  EXPECT_EQ(Walk(dir.Root().string()), std::vector<std::string>{dir.Path("y")});
  // Deleting locked/x needs write and search rights on its folder, so they are given back before
  // the temporary folder goes.
  fs::permissions(dir.Root() / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace tolvarix
