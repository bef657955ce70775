#pragma once
// The numbered files of a split, written while the sources are read, several at once on
// the process's worker threads. A full piece starts its writeback and is kept open,
// unsynced, until every source is read: then they are synced together, one fdatasync
// each on its own thread, and renamed into place. So no piece replaces a source before
// it is read, and a source that fails or changes leaves every piece as it was.
// Where the descriptors cannot hold every piece, the oldest go early, but never one that
// is one of the sources.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/task_group.h"
#include "common/write_queue.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/ops/split_names.h"
#include "tidy/stream/stream_output.h"
#include "tidy/stream/stream_sources.h"

namespace tolvarix {

class PieceSeries {
 public:
  // Pieces of `size` lines named from `parts`, numbers padded to `digits`.
  PieceSeries(OperationFrame& frame, const SplitNameParts& parts, std::uint64_t size,
              unsigned digits);

  // On the reading thread, in order: the lines of each batch go to the pieces.
  void Add(const SourceBatch& batch);
  void BeginSource(size_t source);
  void EndSource(size_t source) { readUpTo_ = source + 1; }
  // Takes back every line of the source being read: false when a piece holding some went
  // already.
  bool DropSource();

  // Ends the last piece, commits every piece not committed yet and removes what a run
  // killed outright left of the series' temporary files.
  void Finish();
  // Every piece not committed yet goes with its temporary file.
  void Abandon();

  std::uint64_t Made() const { return k_ - 1; }
  // The pieces already written, for a message: empty for none.
  std::string Committed() const;
  // The pieces written, and those after them an earlier, longer run left.
  SplitWritten Written() const;
  std::string Name(std::uint64_t k) const { return SplitPieceName(parts_, k, digits_); }

 private:
  static constexpr size_t kNoSource = std::numeric_limits<size_t>::max();
  // A file a source names, by what it is rather than by its name: a piece may reach it
  // through another name, a link or a hard link.
  struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    size_t source = 0;  // its index in the source list
  };
  struct Piece {
    Piece(WriteQueue& queue, TemporaryFiles* temporaries, std::string name, std::uint64_t k)
        : file(queue, temporaries), path(std::move(name)), number(k) {}
    StreamedFile file;
    std::string path;
    std::uint64_t number;
    size_t replaces = kNoSource;  // a source it is, by device and inode
    size_t lastSource = 0;        // the source of its last line
  };
  // Verbatim ranges shorter than this are copied: a queued write of its own costs more.
  static constexpr size_t kCopyBelow = size_t{64} << 10;

  static std::vector<FileId> SourceFiles(std::span<const std::string> sources,
                                         const ReadRules& rules);
  void AddEntries(std::span<const AddressList::Entry> entries);
  // `lines` lines of `bytes`, each with its CR LF, kept alive by `hold`.
  void AddVerbatim(std::string_view bytes, size_t lines, const std::shared_ptr<const void>& hold);
  void Begin();
  // Hands the piece's last bytes to the writers.
  void EndWriting();
  void End();
  // A piece may go once the sources it holds lines of are read (or early, `forced`). One
  // that is (by device and inode) one of the sources goes only when everything else is
  // written: if the run failed after it, the source's lines would be lost.
  bool MayGo(const Piece& p, bool forced) const;
  void MakeRoom();
  // Commits the first `n` held pieces that may go.
  void CommitHeld(size_t n);

  OperationFrame& frame_;
  const std::string& lineEnd_ = frame_.Inputs().lineEnd;
  const SplitNameParts& parts_;
  std::uint64_t size_;
  unsigned digits_;
  std::vector<FileId> sources_;
  // The writes and the syncs run on these; the queue's tasks hold what they need, so the
  // pool may finish them after the queue has gone.
  TaskGroup pool_;
  WriteQueue queue_;
  std::unique_ptr<Piece> current_;
  std::optional<EntryOutput> output_;
  std::deque<std::unique_ptr<Piece>> held_;  // ended, not committed, by number
  std::uint64_t inPiece_ = 0;
  std::uint64_t k_ = 1;
  size_t openAtOnce_;
  size_t reading_ = 0;   // the source being read
  size_t readUpTo_ = 0;  // every source before this one is read
  bool forced_ = false;
  bool finishing_ = false;  // every source read and every other piece written
  // Where the source being read began: the piece, its lines and bytes before it.
  struct {
    std::uint64_t piece = 1;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
  } mark_;
  std::uint64_t committedFrom_ = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> committed_;  // ranges written
};

}  // namespace tolvarix
