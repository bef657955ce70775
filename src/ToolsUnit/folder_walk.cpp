#include "ToolsUnit/folder_walk.h"

#include <cstdint>
#include <set>
#include <utility>

#include "common/platform/files.h"

namespace tolvarix {
namespace {

using FolderId = std::pair<std::uint64_t, std::uint64_t>;

class Walker {
 public:
  explicit Walker(const std::function<void(const std::string&)>& add) : add_(add) {}

  void Walk(const std::string& folder, FolderId id) {
    visited_.insert(id);
    const bool listed = platform::ListFolderAt(folder, [&](std::string_view name) {
      std::string path = folder + std::string(name);
      platform::FileStatus st;
      // The status follows links, so a link to a folder counts as a folder; a dangling
      // link is listed like a file.
      if (platform::StatusOf(path, st) && st.IsFolder()) {
        const FolderId sub{st.device, st.inode};
        if (!visited_.contains(sub)) Walk(path + '/', sub);
        return;
      }
      add_(path);
    });
    if (!listed) visited_.erase(id);
  }

 private:
  const std::function<void(const std::string&)>& add_;
  // Every folder walked so far: a link back to one is a loop, a link to one walked by
  // another path would list its files again (2^n times for n levels of paired links).
  std::set<FolderId> visited_;
};

}  // namespace

void WalkFolder(std::string_view folder, const std::function<void(const std::string&)>& add) {
  std::string root(folder);
  if (!root.empty() && root.back() != '/') root += '/';
  platform::FileStatus st;
  if (root.empty() || !platform::StatusOf(root, st) || !st.IsFolder()) return;
  Walker(add).Walk(root, FolderId{st.device, st.inode});
}

std::string FolderOfFile(std::string_view path) {
  const size_t slash = path.find_last_of(platform::PathSeparators());
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace tolvarix
