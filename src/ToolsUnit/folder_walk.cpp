#include "ToolsUnit/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>

namespace tolvarix {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class Walker {
 public:
  explicit Walker(const std::function<void(const std::string&)>& add) : add_(add) {}

  void Walk(const std::string& folder, FolderId id) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return;
    visited_.insert(id);
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + std::string(name);
      struct stat st {};
      // stat follows links, so a link to a folder counts as a folder; a dangling link
      // is listed like a file.
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const FolderId sub{st.st_dev, st.st_ino};
        if (!visited_.contains(sub)) Walk(path + '/', sub);
        continue;
      }
      add_(path);
    }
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
  struct stat st {};
  if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  Walker(add).Walk(root, FolderId{st.st_dev, st.st_ino});
}

std::string FolderOfFile(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace tolvarix
