#pragma once
// The files of sorted runs: records of a key, an entry and (unless the run leaves it out)
// its list position, in the order they were written. Each key is stored as the length it shares
// with the key before it and the rest, which in a sorted run leaves little of most keys. The bytes
// go in blocks, each compressed by zstd unless that would not shrink it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tidy/sort/spill_folder.h"

namespace tolvarix {

// How the blocks of a run are stored: as they are, or compressed by zstd.
enum class RunCodec { kPlain, kZstd };

// Whether this build can compress runs; without it kZstd stores them plain.
inline constexpr bool kRunCompression = TOLVARIX_HAS_ZSTD != 0;

// One record as the sort hands it on: the views last until the next record is read. The
// position is 0 when read from a run that leaves positions out.
struct SortedEntry {
  std::string_view key;
  std::string_view entry;
  std::uint64_t position = 0;
};

// Where one block of a run starts and what it holds: what a merge split by key range
// seeks by and shares out by.
struct RunBlockMark {
  std::uint64_t offset = 0;  // of the block in its file
  std::uint64_t bytes = 0;   // its records' keys and entries, whole, with 16 bytes each
  std::string firstKey;
};

// One block of a run, built record by record and sealed into the bytes the file holds.
// Each block's keys are coded from its first record on, so blocks are made apart (on
// several threads) and read in any one file's order.
class RunBlock {
 public:
  // `positions` false leaves each record's position out of the block.
  explicit RunBlock(RunCodec codec, bool positions = true) : codec_(codec), positions_(positions) {}
  void Append(std::string_view key, std::string_view entry, std::uint64_t position);
  // Bytes of records so far.
  size_t Size() const { return raw_.size(); }
  bool Empty() const { return raw_.empty(); }
  // The block as stored (its sizes, then its bytes, compressed where that shrinks them)
  // in `out`, and its first key and size in `mark`; the block is empty again.
  void Seal(std::string& out, RunBlockMark& mark);

 private:
  RunCodec codec_;
  bool positions_;
  std::string raw_;
  std::string lastKey_;
  std::string firstKey_;
  std::uint64_t bytes_ = 0;
};

class RunWriter {
 public:
  // Creates the next file of `folder`, written `blockBytes` at a time; `positions` false
  // leaves the records' positions out, and its readers must be told the same.
  RunWriter(SpillFolder& folder, size_t blockBytes, RunCodec codec, bool positions = true);
  ~RunWriter();
  RunWriter(const RunWriter&) = delete;
  RunWriter& operator=(const RunWriter&) = delete;

  // Throws SpillError when the file cannot take it (a full disk).
  void Append(std::string_view key, std::string_view entry, std::uint64_t position);
  // Writes a block sealed elsewhere, after what was appended so far.
  void WriteSealed(std::string_view sealed, RunBlockMark mark);
  // Writes what is left and closes the file; its name, for a RunReader.
  const std::string& Finish();
  // Bytes written to the file so far.
  std::uint64_t Written() const { return written_; }
  // The marks of the blocks written, in file order.
  std::vector<RunBlockMark> TakeMarks() { return std::move(marks_); }

 private:
  void FlushBlock();
  void WriteAll(const char* data, size_t size);

  SpillFolder& folder_;
  size_t blockBytes_;
  std::string name_;
  int fd_ = -1;
  RunBlock block_;
  std::string sealed_;
  RunBlockMark mark_;
  std::vector<RunBlockMark> marks_;
  std::uint64_t written_ = 0;
};

class RunReader {
 public:
  RunReader(const SpillFolder& folder, const std::string& name, RunCodec codec,
            bool positions = true);
  ~RunReader();
  RunReader(const RunReader&) = delete;
  RunReader& operator=(const RunReader&) = delete;

  // Reads the next record into Current(); false at the end of the file. Throws SpillError.
  bool Next();
  // Reads on from the block that starts at `offset` (a mark's). Throws SpillError.
  void SeekBlock(std::uint64_t offset);
  SortedEntry Current() const { return {key_, entry_, position_}; }

 private:
  bool ReadBlock();
  size_t ReadSome(char* out, size_t size);
  std::uint64_t Varint();

  const SpillFolder& folder_;
  std::string name_;
  RunCodec codec_;
  bool positions_;
  int fd_ = -1;
  std::string data_;  // the block being read, from at_
  size_t at_ = 0;
  std::vector<char> raw_;
  std::string key_;
  std::string_view entry_;  // in data_
  std::uint64_t position_ = 0;
};

}  // namespace tolvarix
