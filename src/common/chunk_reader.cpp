#include "common/chunk_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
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
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<size_t> free;
  struct Filled {
    size_t buffer;
    size_t size;  // kEnd or kError for the markers
  };
  std::deque<Filled> filled;
  bool stop = false;
  int error = 0;       // of a failed read
  struct stat end {};  // the file as it stood when its end was read
  bool ended = false;
  std::uint64_t read = 0;  // bytes read up to the end

  void Give(size_t buffer) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      free.push_back(buffer);
    }
    changed.notify_all();
  }
};

ChunkReader::ChunkReader(size_t chunkSize, size_t buffers, ParallelTasks parallel)
    : chunkSize_(chunkSize), parallel_(std::move(parallel)), pool_(std::make_shared<Pool>()) {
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
  struct stat st {};
  // Pieces are read at offsets from where the descriptor stands (standard input may
  // stand anywhere in its file).
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0;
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
      ::close(fd);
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
  // Fill the buffer whole where the file allows, so chunks are few and large.
  char* data = pool.buffers[buffer].get();
  size_t used = 0;
  bool end = false, error = false;
  int failure = 0;
  if (parallel_ && regular_ && chunkSize_ >= 2 * kPiece) {
    // A short read of the pieces is checked by the plain read below: the end, or more.
    const std::ptrdiff_t got = ReadInPieces(fd, data, chunkSize_, offset_, kPiece, parallel_);
    error = got < 0;
    if (error) failure = errno;
    if (!error) used = static_cast<size_t>(got);
  }
  while (!error && used < chunkSize_) {
    const ssize_t got = ::read(fd, data + used, chunkSize_ - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = true;
      failure = errno;
      break;
    }
    if (got == 0) {
      end = true;
      break;
    }
    used += static_cast<size_t>(got);
  }
  offset_ += used;
  // The file as it stands at its end, before the end is told, to be compared with its start.
  struct stat atEnd {};
  const bool stated = end && regular_ && ::fstat(fd, &atEnd) == 0;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (stated) {
      pool.end = atEnd;
      pool.ended = true;
      pool.read = offset_;
    }
    if (error) pool.error = failure != 0 ? failure : EIO;
    if (used > 0 && !error) {
      pool.filled.push_back({buffer, used});
    } else {
      pool.free.push_back(buffer);
    }
    if (error) pool.filled.push_back({0, kError});
    if (end) pool.filled.push_back({0, kEnd});
  }
  pool.changed.notify_all();
  return !end && !error;
}

ChunkReader::Chunk ChunkReader::Next() {
  if (inlineFd_ >= 0) {
    bool queued;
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
  }
  if (next.size == kEnd || next.size == kError) {
    if (next.size == kError) {
      failed_ = true;
      std::lock_guard<std::mutex> lock(pool_->mutex);
      error_ = pool_->error;
    }
    return nullptr;
  }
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
  const struct stat& end = pool_->end;
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  const auto size = static_cast<std::uint64_t>(start_.st_size);
  return end.st_size != start_.st_size || !same(end.st_mtim, start_.st_mtim) ||
         !same(end.st_ctim, start_.st_ctim) ||
         pool_->read - startOffset_ != (size > startOffset_ ? size - startOffset_ : 0);
}

void ChunkReader::Stop() {
  if (inlineFd_ >= 0) {
    ::close(inlineFd_);
    inlineFd_ = -1;
    std::lock_guard<std::mutex> lock(pool_->mutex);
    for (const Pool::Filled& f : pool_->filled) {
      if (f.size != kEnd && f.size != kError) pool_->free.push_back(f.buffer);
    }
    pool_->filled.clear();
    return;
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->stop = true;
    // Chunks not taken yet go back unread.
    for (const Pool::Filled& f : pool_->filled) {
      if (f.size != kEnd && f.size != kError) pool_->free.push_back(f.buffer);
    }
    pool_->filled.clear();
  }
  pool_->changed.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> lock(pool_->mutex);
  for (const Pool::Filled& f : pool_->filled) {
    if (f.size != kEnd && f.size != kError) pool_->free.push_back(f.buffer);
  }
  pool_->filled.clear();
}

}  // namespace tolvarix
