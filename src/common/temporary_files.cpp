/*
 * Deletes temporary files left by writers that no longer run, and those of this process when it is
 * stopped. Dead writers are found by listing a folder and reading the process id out of each name.
 * For its own files, the process registers paths as they are made and drops them once renamed; the
 * stop callback deletes whatever is still registered, then names the kept results. Each class
 * guards its lists with its own mutex.
 */
#include "common/temporary_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <thread>

#include "common/platform/files.h"
#include "common/platform/process.h"
#include "common/platform/temporaries.h"

namespace tolvarix {

namespace {

// The process id in the rest of a temporary file's name after its prefix, or 0 when the
// rest is not "<pid>-<8 hex digits>".
int TemporaryOwner(std::string_view rest) {
  int pid = 0;
  const char* end = rest.data() + rest.size();
  auto [after, ec] = std::from_chars(rest.data(), end, pid);
  // "41-0a1b2c3d" gives 41 with nine characters left, the dash and eight digits. The length test
  // comes before `*after`, which at the end of the text must not be read.
  if (ec != std::errc() || pid <= 0 || end - after != 9 || *after != '-') return 0;
  for (const char* p = after + 1; p != end; ++p) {
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return 0;
  }
  return pid;
}

// The names in `folder` of temporary files whose writer no longer runs.
std::vector<std::string> ListStale(int folder) {
  std::vector<std::string> stale;
  const int self = platform::OwnProcessId();
  platform::ListFolder(folder, [&](std::string_view name) {
    // The last mark counts, since the target's own name may hold ".tmp-" too. In
    // ".a.tmp-41-0a1b2c3d" the mark is at 2 and the rest starts at 7.
    size_t mark = name.rfind(".tmp-");
    if (!name.starts_with('.') || mark == std::string_view::npos) return;
    const int owner = TemporaryOwner(name.substr(mark + 5));
    // Files with our own process id may belong to a write still under way here.
    if (owner == 0 || owner == self) return;
    if (platform::IsStaleTemporary(folder, std::string(name), owner)) stale.emplace_back(name);
  });
  return stale;
}

// Unlinks a listed file, or removes a listed folder (emptied by the files listed after it).
void RemoveListed(const std::string& path) {
  if (!platform::RemoveFile(path) && errno == EISDIR) platform::RemoveFolder(path);
}

}  // namespace

void StaleTemporaries::RemoveFrom(int folder, std::string_view prefix) {
  platform::FileStatus st;
  if (!platform::StatusOfDescriptor(folder, st)) return;
  constexpr auto kFresh = std::chrono::seconds(5);
  constexpr size_t kFolders = 16;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Device and inode identify the folder, so separate descriptors of one folder share a listing.
  auto it = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& l) {
    return l.device == st.device && l.inode == st.inode;
  });
  if (it == listings_.end() || now - it->when > kFresh) {
    if (it == listings_.end()) {
      if (listings_.size() == kFolders) {
        listings_.erase(
            std::min_element(listings_.begin(), listings_.end(),
                             [](const Listing& a, const Listing& b) { return a.when < b.when; }));
      }
      it = listings_.insert(listings_.end(), Listing{st.device, st.inode, {}, {}});
    }
    it->when = now;
    it->stale = ListStale(folder);
  }
  // Names with another prefix stay for later calls. The owner is parsed again because ".a.tmp-"
  // also begins ".a.tmp-b.tmp-41-0a1b2c3d", a temporary of another target. A name is dropped even
  // if its unlink fails; a later listing can find it again.
  std::erase_if(it->stale, [&](const std::string& name) {
    if (!name.starts_with(prefix) ||
        TemporaryOwner(std::string_view(name).substr(prefix.size())) == 0) {
      return false;
    }
    platform::RemoveFileIn(folder, name);
    return true;
  });
}

void TemporaryFiles::Add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Made while the clean-up ran: it goes at once.
  if (removed_) {
    RemoveListed(path);
    return;
  }
  paths_.push_back(path);
}

// `create` runs with the mutex held, so it must not call back into this object.
int TemporaryFiles::CreateListed(const std::string& path, const std::function<int()>& create) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) {
    errno = EINTR;
    return -1;
  }
  const int fd = create();
  if (fd >= 0) paths_.push_back(path);
  return fd;
}

// Forgets the path without touching the disk; an unlisted path is ignored.
void TemporaryFiles::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
}

bool TemporaryFiles::Keep(const std::string& path, const std::function<bool()>& rename,
                          const std::string& kept, const std::string& target) {
  // Renamed under the lock, so that a clean-up sees the file either listed or kept.
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed rename returns before either list changes.
  if (!rename()) return false;
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
  kept_.push_back({kept, target});
  return true;
}

void TemporaryFiles::Unkeep(const std::string& kept, int folder, const std::string& keptName) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder >= 0) platform::RemoveFileIn(folder, keptName);
  std::erase_if(kept_, [&](const Kept& k) { return k.path == kept; });
}

void TemporaryFiles::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Never reset, so a writer still running cannot leave a new file behind.
  removed_ = true;
  // The latest first: a folder goes after the files made in it.
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) RemoveListed(*it);
  paths_.clear();
}

void TemporaryFiles::NameKept() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Kept& k : kept_) {
    const std::string line = platform::ProgramName() +
                             ": interrupted while copying the result into " + k.target +
                             "; the complete result is in " + k.path + "\n";
    platform::WriteAll(platform::kStandardError, line);
  }
}

// The callback holds `this`, so the object must outlive any stop. RemoveAll releases the mutex
// before NameKept takes it again.
void TemporaryFiles::RemoveOnSignal() {
  platform::CleanUpOnStop([this] {
    RemoveAll();
    NameKept();
  });
}

}  // namespace tolvarix
