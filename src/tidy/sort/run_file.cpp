/*
 * Stores sorted records in run files as a chain of self-contained blocks and reads them back.
 * RunBlock gathers records, each key cut down to what differs from the key before, and Seal turns
 * them into a header and payload with a mark giving the block's first key and whole size.
 * RunWriter appends sealed blocks to its file and fills in each mark's offset. RunReader takes
 * blocks in file order, or from an offset given to SeekBlock, and rebuilds the keys one by one in
 * Next. Reader and writer must agree on whether positions are stored, since the file does not say.
 * Failed or cut-off input and output ends in SpillError.
 */
#include "tidy/sort/run_file.h"

#if TOLVARIX_HAS_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/platform/files.h"

namespace tolvarix {
namespace {

constexpr size_t kBlockHeader = 8;  // the decoded size and the stored size, 4 bytes each
// What a record takes beside its key and entry when handed on whole (a mark's bytes).
constexpr size_t kRecordBytes = 16;

// Seven bits to a byte, lowest first, the high bit set on every byte but the last: 300 becomes AC
// 02.
void PutVarint(std::uint64_t v, std::string& out) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void PutU32(std::uint32_t v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return v;
}

}  // namespace

void RunBlock::Append(std::string_view key, std::string_view entry, std::uint64_t position) {
  // An empty buffer means this record opens the block, so its key is the one the mark will carry.
  if (raw_.empty()) firstKey_.assign(key);
  bytes_ += kRecordBytes + key.size() + entry.size();
  // Only the part after the prefix shared with the previous key is stored: "example.net" after
  // "example.com" gives common 8 and the rest "net".
  const size_t most = std::min(key.size(), lastKey_.size());
  const size_t common = static_cast<size_t>(
      std::mismatch(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(most), lastKey_.begin())
          .first -
      key.begin());
  PutVarint(common, raw_);
  PutVarint(key.size() - common, raw_);
  PutVarint(entry.size(), raw_);
  if (positions_) PutVarint(position, raw_);
  raw_.append(key.substr(common));
  raw_.append(entry);
  lastKey_.assign(key);
}

void RunBlock::Seal(std::string& out, RunBlockMark& mark) {
  out.clear();
  mark.firstKey.swap(firstKey_);
  mark.bytes = bytes_;
  bytes_ = 0;
#if TOLVARIX_HAS_ZSTD
  if (codec_ == RunCodec::kZstd) {
    const size_t bound = ZSTD_compressBound(raw_.size());
    out.resize(kBlockHeader + bound);
    // Level 1: the fastest, and on these disks faster than writing the bytes plain.
    const size_t made =
        ZSTD_compress(out.data() + kBlockHeader, bound, raw_.data(), raw_.size(), 1);
    // A block that does not shrink is stored as it is.
    if (!ZSTD_isError(made) && made < raw_.size()) {
      PutU32(static_cast<std::uint32_t>(raw_.size()), out.data());
      PutU32(static_cast<std::uint32_t>(made), out.data() + 4);
      out.resize(kBlockHeader + made);
      raw_.clear();
      // The next block's first record must share nothing with this block, or a reader that seeks
      // straight to it could not rebuild the key.
      lastKey_.clear();
      return;
    }
  }
#endif
  // Equal sizes in the header are the sign of a plain payload; the compressed branch keeps only
  // results strictly smaller, so the two cannot be confused.
  out.resize(kBlockHeader);
  PutU32(static_cast<std::uint32_t>(raw_.size()), out.data());
  PutU32(static_cast<std::uint32_t>(raw_.size()), out.data() + 4);
  out.append(raw_);
  raw_.clear();
  lastKey_.clear();
}

RunWriter::RunWriter(SpillFolder& folder, size_t blockBytes, RunCodec codec, bool positions)
    : folder_(folder), blockBytes_(blockBytes), block_(codec, positions) {
  fd_ = folder_.CreateFile(name_);
}

RunWriter::~RunWriter() {
  if (fd_ >= 0) platform::CloseDescriptor(fd_);
}

void RunWriter::Append(std::string_view key, std::string_view entry, std::uint64_t position) {
  block_.Append(key, entry, position);
  // Tested after the record is in, so no record is split between blocks.
  if (block_.Size() >= blockBytes_) FlushBlock();
}

void RunWriter::FlushBlock() {
  if (block_.Empty()) return;
  block_.Seal(sealed_, mark_);
  mark_.offset = written_;
  marks_.push_back(mark_);
  WriteAll(sealed_.data(), sealed_.size());
}

void RunWriter::WriteSealed(std::string_view sealed, RunBlockMark mark) {
  // Records still held from Append came first and must reach the file ahead of this block.
  FlushBlock();
  mark.offset = written_;
  marks_.push_back(std::move(mark));
  WriteAll(sealed.data(), sealed.size());
}

void RunWriter::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const std::ptrdiff_t put = platform::WriteSome(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw SpillError(folder_.FilePath(name_), errno);
    }
    // A write that takes nothing would loop forever, so it is reported as a full disk.
    if (put == 0) throw SpillError(folder_.FilePath(name_), ENOSPC);
    data += put;
    size -= static_cast<size_t>(put);
    written_ += static_cast<std::uint64_t>(put);
  }
}

const std::string& RunWriter::Finish() {
  FlushBlock();
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the descriptor a second time
  // when this throws.
  fd_ = -1;
  if (platform::CloseDescriptor(fd) != 0 && errno != EINTR)
    throw SpillError(folder_.FilePath(name_), errno);
  return name_;
}

RunReader::RunReader(const SpillFolder& folder, const std::string& name, RunCodec codec,
                     bool positions)
    : folder_(folder), name_(name), codec_(codec), positions_(positions) {
  fd_ = folder_.OpenFile(name_);
}

RunReader::~RunReader() {
  if (fd_ >= 0) platform::CloseDescriptor(fd_);
}

// Loops over short reads; a result below `size` therefore means the end of the file.
size_t RunReader::ReadSome(char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const std::ptrdiff_t n = platform::ReadSome(fd_, out + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SpillError(folder_.FilePath(name_), errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void RunReader::SeekBlock(std::uint64_t offset) {
  if (!platform::SeekTo(fd_, offset)) throw SpillError(folder_.FilePath(name_), errno);
  // With no data left the next call of Next reads the block at `offset`, which must be a block's
  // start.
  data_.clear();
  at_ = 0;
  key_.clear();
}

bool RunReader::ReadBlock() {
  char header[kBlockHeader];
  const size_t got = ReadSome(header, kBlockHeader);
  // Nothing at all is the regular end of the run; 1 to 7 bytes are a header cut short.
  if (got == 0) return false;
  if (got != kBlockHeader) throw SpillError(folder_.FilePath(name_), EIO);
  const std::uint32_t size = GetU32(header);
  const std::uint32_t stored = GetU32(header + 4);
  data_.resize(size);
  at_ = 0;
  if (stored == size) {
    if (ReadSome(data_.data(), size) != size) throw SpillError(folder_.FilePath(name_), EIO);
    return true;
  }
  raw_.resize(stored);
  if (ReadSome(raw_.data(), stored) != stored) throw SpillError(folder_.FilePath(name_), EIO);
#if TOLVARIX_HAS_ZSTD
  const bool ok =
      codec_ == RunCodec::kZstd && ZSTD_decompress(data_.data(), size, raw_.data(), stored) == size;
#else
  // Such a build writes every block plain: a compressed one is not of this sort.
  const bool ok = false;
#endif
  if (!ok) throw SpillError(folder_.FilePath(name_), EIO);
  return true;
}

std::uint64_t RunReader::Varint() {
  std::uint64_t v = 0;
  // Ends after ten bytes at most (shifts 0 to 63); a number still unfinished there, or at the
  // block's end, is an error.
  for (int shift = 0; at_ < data_.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(data_[at_++]);
    v |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) return v;
  }
  throw SpillError(folder_.FilePath(name_), EIO);
}

bool RunReader::Next() {
  if (at_ == data_.size() && !ReadBlock()) return false;
  const std::uint64_t common = Varint();
  const std::uint64_t rest = Varint();
  const std::uint64_t entry = Varint();
  position_ = positions_ ? Varint() : 0;
  // `rest` is checked before it is subtracted, so the last difference cannot wrap below zero.
  if (common > key_.size() || rest > data_.size() - at_ || entry > data_.size() - at_ - rest) {
    throw SpillError(folder_.FilePath(name_), EIO);
  }
  // The key is rebuilt in place from the previous one, so records can only be read in order from a
  // block's start.
  key_.resize(common);
  key_.append(data_, at_, rest);
  at_ += rest;
  // The entry is a view into the block's buffer and lasts only until another block is read or
  // sought.
  entry_ = std::string_view(data_).substr(at_, entry);
  at_ += entry;
  return true;
}

}  // namespace tolvarix
