#include "common/chunk_reader.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvarix {

namespace {
constexpr size_t kEnd = 0;
constexpr size_t kError = std::numeric_limits<size_t>::max();
// A regular file's chunk is read in pieces of this size when it may be read in parallel.
constexpr size_t kPiece = size_t{1} << 20;
}  // namespace

struct ChunkReader::Pool {
  std::mutex mutex;  // guards every field below
  std::condition_variable changed;
  // Allocated once, `chunkSize_` bytes each; a buffer is in `free`, in `filled`, or held
  // by chunks handed out (or being read into), never two of these at once.
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<size_t> free;
  struct Filled {
    size_t buffer;
    size_t size;  // kEnd or kError for the markers
  };
  // Chunks read and not taken yet, in file order; a marker is always the last.
  std::deque<Filled> filled;
  bool stop = false;         // the read-ahead thread is to end
  int error = 0;             // of a failed read
  platform::FileStatus end;  // the file as it stood when its end was read (when `ended`)
  bool ended = false;
  std::uint64_t read = 0;  // the offset where the end was read

  void Give(size_t buffer) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      free.push_back(buffer);
    }
    changed.notify_all();
  }
  // Gives the chunks not taken yet back unread. Under the lock.
  void ReturnUnread() {
    for (const Filled& f : filled) {
      if (f.size != kEnd && f.size != kError) free.push_back(f.buffer);
    }
    filled.clear();
  }
};

// What one fill of a buffer gave.
struct ChunkReader::Read {
  size_t used = 0;
  bool end = false;  // the end of the file was read
  int error = 0;     // the errno value of a failed read; 0 when none failed
  bool failed = false;
};

ChunkReader::ChunkReader(size_t chunkSize, size_t buffers, IndexedTasks* pieces)
    : chunkSize_(chunkSize), pieces_(pieces), pool_(std::make_shared<Pool>()) {
  for (size_t i = 0; i < buffers; ++i) {
    pool_->buffers.push_back(std::make_unique_for_overwrite<char[]>(chunkSize));
    pool_->free.push_back(i);
  }
}

ChunkReader::~ChunkReader() { Stop(); }

void ChunkReader::Start(int fd) {
  Stop();
  failed_ = false;
  error_ = 0;
  platform::FileStatus st;
  // Pieces are read at offsets from where the descriptor stands (standard input may
  // stand anywhere in its file).
  const std::int64_t at = platform::CurrentOffset(fd);
  regular_ = platform::StatusOfDescriptor(fd, st) && st.IsRegular() && at >= 0;
  offset_ = regular_ ? static_cast<std::uint64_t>(at) : 0;
  start_ = st;
  startOffset_ = offset_;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->stop = false;
    pool_->error = 0;
    pool_->ended = false;
  }
  try {
    thread_ = std::thread([this, fd] {
      while (ReadOne(fd)) {
      }
      platform::CloseDescriptor(fd);
    });
  } catch (const std::system_error&) {
    // No thread to be had: each chunk is read when it is asked for.
    inlineFd_ = fd;
  }
}

bool ChunkReader::ReadOne(int fd) {
  Pool& pool = *pool_;
  size_t buffer = 0;
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.changed.wait(lock, [&] { return pool.stop || !pool.free.empty(); });
    if (pool.stop) return false;
    buffer = pool.free.back();
    pool.free.pop_back();
  }
  const Read read = ReadInto(fd, pool.buffers[buffer].get());
  Publish(fd, buffer, read);
  return !read.end && !read.failed;
}

ChunkReader::Read ChunkReader::ReadInto(int fd, char* data) {
  Read read;
  if (pieces_ && regular_ && chunkSize_ >= 2 * kPiece) {
    // A short read of the pieces is checked by the plain read below: the end, or more.
    const std::ptrdiff_t got = ReadInPieces(fd, data, chunkSize_, offset_, kPiece, *pieces_);
    if (got < 0) return {0, false, errno, true};
    read.used = static_cast<size_t>(got);
  }
  while (read.used < chunkSize_) {
    const std::ptrdiff_t got = platform::ReadSome(fd, data + read.used, chunkSize_ - read.used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {read.used, false, errno, true};
    if (got == 0) {
      read.end = true;
      break;
    }
    read.used += static_cast<size_t>(got);
  }
  return read;
}

void ChunkReader::Publish(int fd, size_t buffer, const Read& read) {
  Pool& pool = *pool_;
  offset_ += read.used;
  // The file as it stands at its end, before the end is told, to be compared with its start.
  platform::FileStatus atEnd;
  const bool stated = read.end && regular_ && platform::StatusOfDescriptor(fd, atEnd);
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (stated) {
      pool.end = atEnd;
      pool.ended = true;
      pool.read = offset_;
    }
    if (read.used > 0 && !read.failed) {
      pool.filled.push_back({buffer, read.used});
    } else {
      pool.free.push_back(buffer);
    }
    if (read.failed) {
      pool.error = read.error != 0 ? read.error : EIO;
      pool.filled.push_back({0, kError});
    }
    if (read.end) pool.filled.push_back({0, kEnd});
  }
  pool.changed.notify_all();
}

bool ChunkReader::Fill() {
  current_ = Take();
  return current_ != nullptr;
}

ChunkReader::Chunk ChunkReader::Take() {
  if (inlineFd_ >= 0) {
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(pool_->mutex);
      queued = !pool_->filled.empty();
    }
    if (!queued) ReadOne(inlineFd_);
  }
  Pool::Filled next{};
  {
    std::unique_lock<std::mutex> lock(pool_->mutex);
    pool_->changed.wait(lock, [&] { return !pool_->filled.empty(); });
    next = pool_->filled.front();
    pool_->filled.pop_front();
    if (next.size == kError) {
      failed_ = true;
      error_ = pool_->error;
    }
  }
  if (next.size == kEnd || next.size == kError) return nullptr;
  // The holder gives the buffer back to the pool, which it keeps alive.
  struct Holder {
    Holder(std::string_view bytes, std::shared_ptr<Pool> from, size_t index)
        : view(bytes), pool(std::move(from)), buffer(index) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { pool->Give(buffer); }
    std::string_view view;
    std::shared_ptr<Pool> pool;
    size_t buffer;
  };
  auto holder = std::make_shared<Holder>(
      std::string_view(pool_->buffers[next.buffer].get(), next.size), pool_, next.buffer);
  return Chunk(holder, &holder->view);
}

bool ChunkReader::Changed() const {
  if (!regular_) return false;
  std::lock_guard<std::mutex> lock(pool_->mutex);
  if (!pool_->ended) return false;
  const platform::FileStatus& end = pool_->end;
  const std::uint64_t size = start_.size;
  return end.size != start_.size || end.modified != start_.modified ||
         end.changed != start_.changed ||
         pool_->read - startOffset_ != (size > startOffset_ ? size - startOffset_ : 0);
}

void ChunkReader::Stop() {
  current_.reset();
  if (inlineFd_ >= 0) {
    platform::CloseDescriptor(inlineFd_);
    inlineFd_ = -1;
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->ReturnUnread();
    return;
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->stop = true;
    pool_->ReturnUnread();
  }
  pool_->changed.notify_all();
  thread_.join();
  // What the thread queued before it saw the stop.
  std::lock_guard<std::mutex> lock(pool_->mutex);
  pool_->ReturnUnread();
}

}  // namespace tolvarix
