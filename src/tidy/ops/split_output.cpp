#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/list/skip_lines.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/split_names.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

namespace {

constexpr size_t kNoSource = std::numeric_limits<size_t>::max();

// A file a source names, by what it is rather than by its name: a piece may reach it
// through another name, a link or a hard link.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  size_t source = 0;  // its index in the source list
};

std::vector<FileId> SourceFiles(std::span<const std::string> sources, const ReadRules& rules) {
  std::vector<FileId> files;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (IsBlank(sources[i])) continue;
    struct stat st {};
    const bool found = rules.dashIsStandardInput && sources[i] == "-"
                           ? ::fstat(STDIN_FILENO, &st) == 0
                           : ::stat(sources[i].c_str(), &st) == 0;
    if (found) files.push_back({st.st_dev, st.st_ino, i});
  }
  return files;
}

// Descriptors in use now.
size_t OpenDescriptors() {
  size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
    return n > 0 ? n - 1 : 0;  // not the listing's own
  }
  return 16;
}

// How many pieces may be open at once: each holds up to three descriptors (its temporary
// file, its folder, the file it replaces), and a few are kept for the sources and the
// rest of the program. The soft limit is raised to the hard one first, as far as a split
// could use.
size_t PiecesOpenAtOnce() {
  constexpr rlim_t kWanted = rlim_t{1} << 16;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted &&
      (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const size_t open =
      limit.rlim_cur == RLIM_INFINITY ? size_t{kWanted} : static_cast<size_t>(limit.rlim_cur);
  constexpr size_t kKept = 8;
  const size_t used = OpenDescriptors() + kKept;
  return open > used + 3 ? (open - used) / 3 : 1;
}

// The numbered files of a split, written while the sources are read, several at once on
// the process's worker threads. A full piece starts its writeback and is kept open,
// unsynced, until every source is read: then they are synced together, one fdatasync
// each on its own thread, and renamed into place. So no piece replaces a source before
// it is read, and a source that fails or changes leaves every piece as it was.
// Where the descriptors cannot hold every piece, the oldest go early, but never one that
// is one of the sources.
class PieceSeries {
 public:
  PieceSeries(OperationFrame& frame, const SplitNameParts& parts, std::uint64_t size,
              unsigned digits)
      : frame_(frame),
        parts_(parts),
        size_(size),
        digits_(digits),
        sources_(SourceFiles(frame.Inputs().sourceLines, frame.Inputs().readRules)),
        pool_(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max())),
        queue_(kStreamBufferSize, kStreamBuffers, pool_, pool_.Threads()) {}

  void Add(const SourceBatch& batch) {
    if (batch.clean && batch.chunk && lineEnd_ == "\r\n") {
      // The lines after the joined ones are the verbatim bytes: they go out in ranges of
      // the chunk, cut at the piece borders, with no entry made of them.
      AddEntries(batch.entries.first(batch.joined));
      AddVerbatim(batch.verbatim, batch.count - batch.joined, batch.chunk);
      return;
    }
    AddEntries(batch.entries);
  }

  void BeginSource(size_t source) {
    reading_ = source;
    mark_.piece = current_ ? current_->number : k_;
    mark_.lines = current_ ? inPiece_ : 0;
    mark_.bytes = current_ && output_ ? output_->Bytes() : 0;
  }
  void EndSource(size_t source) { readUpTo_ = source + 1; }
  // Takes back every line of the source being read: false when a piece holding some went
  // already.
  bool DropSource() {
    if (committedFrom_ <= mark_.piece) return false;
    if (current_) EndWriting();
    queue_.Drain();
    // Pieces begun within the source go with their temporary files.
    while (!held_.empty() && held_.back()->number > mark_.piece) held_.pop_back();
    if (current_ && current_->number > mark_.piece) current_.reset();
    if (current_) held_.push_back(std::move(current_));
    k_ = mark_.piece;
    if (mark_.lines == 0) {
      if (!held_.empty() && held_.back()->number == mark_.piece) held_.pop_back();
      return true;
    }
    // The piece the source began in goes on from where the source began.
    current_ = std::move(held_.back());
    held_.pop_back();
    if (current_->file.IsOpen() && !current_->file.Truncate(mark_.bytes)) {
      frame_.RecordFailure(current_->path, current_->file.Error());
    }
    output_.emplace(current_->file);
    output_->CutBackTo(mark_.bytes);
    inPiece_ = mark_.lines;
    ++k_;
    return true;
  }

  // Ends the last piece and commits every piece not committed yet.
  void Finish() {
    if (current_) End();
    readUpTo_ = kNoSource;
    CommitHeld(held_.size());
    // A piece that is a source destroys what the source held: only when every other piece
    // is written are its lines all somewhere.
    if (!frame_.Result().failures.empty()) {
      for (const auto& p : held_) {
        frame_.RecordFailure(p->path,
                             "not written: it is one of the sources, and other pieces could not "
                             "be written");
      }
      held_.clear();
      return;
    }
    finishing_ = true;
    CommitHeld(held_.size());
  }
  // Every piece not committed yet goes with its temporary file.
  void Abandon() {
    if (current_) EndWriting();
    current_.reset();
    held_.clear();
  }

  std::uint64_t Made() const { return k_ - 1; }
  // The pieces already written, for a message: empty for none.
  std::string Committed() const {
    std::string text;
    for (const auto& [from, to] : committed_) {
      if (!text.empty()) text += ", ";
      text += PieceRange(Name(from), Name(to), to - from + 1);
    }
    return text;
  }
  std::string Name(std::uint64_t k) const { return SplitPieceName(parts_, k, digits_); }

 private:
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

  void AddEntries(std::span<const AddressList::Entry> entries) {
    size_t i = 0;
    while (i < entries.size()) {
      if (!current_) Begin();
      const size_t take =
          static_cast<size_t>(std::min<std::uint64_t>(size_ - inPiece_, entries.size() - i));
      if (current_->file.IsOpen()) {
        for (size_t j = i; j < i + take; ++j) output_->Add(entries[j].View(), lineEnd_);
      }
      i += take;
      inPiece_ += take;
      if (inPiece_ == size_) End();
    }
  }

  // `lines` lines of `bytes`, each with its CR LF, kept alive by `hold`.
  void AddVerbatim(std::string_view bytes, size_t lines, const std::shared_ptr<const void>& hold) {
    while (lines > 0) {
      if (!current_) Begin();
      const size_t take = static_cast<size_t>(std::min<std::uint64_t>(size_ - inPiece_, lines));
      const size_t length = SkipLines(bytes, take, lines);
      if (current_->file.IsOpen()) {
        const std::string_view part = bytes.substr(0, length);
        if (part.size() < kCopyBelow) {
          output_->Add(part, "");
        } else {
          output_->AddHeld(part, hold);
        }
      }
      bytes.remove_prefix(length);
      lines -= take;
      inPiece_ += take;
      if (inPiece_ == size_) End();
    }
  }

  void Begin() {
    if (held_.size() + 1 > openAtOnce_) MakeRoom();
    current_ = std::make_unique<Piece>(queue_, frame_.Context().temporaries, Name(k_), k_);
    ++k_;
    struct stat st {};
    if (::stat(current_->path.c_str(), &st) == 0) {
      for (const FileId& f : sources_) {
        const bool same = f.device == st.st_dev && f.inode == st.st_ino;
        if (same && (current_->replaces == kNoSource || f.source > current_->replaces)) {
          current_->replaces = f.source;
        }
      }
    }
    current_->file.Open(current_->path);
    output_.emplace(current_->file);
    inPiece_ = 0;
  }
  // Hands the piece's last bytes to the writers.
  void EndWriting() {
    output_.reset();
    current_->lastSource = reading_;
    current_->file.StartWriteback();
  }
  void End() {
    EndWriting();
    held_.push_back(std::move(current_));
  }

  // A piece may go once the sources it holds lines of are read (or early, `forced`). One
  // that is (by device and inode) one of the sources goes only when everything else is
  // written: if the run failed after it, the source's lines would be lost.
  bool MayGo(const Piece& p, bool forced) const {
    if (p.replaces != kNoSource) return finishing_;
    return forced || p.lastSource < readUpTo_;
  }
  void MakeRoom() {
    const size_t before = held_.size();
    CommitHeld(before);
    if (held_.size() < before) return;
    // Only pieces of the source being read are held: the oldest go now, and a failure of
    // that source later names them as written.
    forced_ = true;
    CommitHeld(before);
    forced_ = false;
  }
  // Commits the first `n` held pieces that may go.
  void CommitHeld(size_t n) {
    std::vector<std::unique_ptr<Piece>> going;
    std::deque<std::unique_ptr<Piece>> staying;
    for (size_t i = 0; i < held_.size(); ++i) {
      if (i < n && MayGo(*held_[i], forced_)) {
        going.push_back(std::move(held_[i]));
      } else {
        staying.push_back(std::move(held_[i]));
      }
    }
    held_ = std::move(staying);
    if (going.empty()) return;
    queue_.Drain();
    std::vector<std::uint8_t> ok(going.size(), 0);
    pool_.ForEach(going.size(), [&](size_t i) { ok[i] = going[i]->file.Commit(); });
    for (size_t i = 0; i < going.size(); ++i) {
      const std::uint64_t k = going[i]->number;
      committedFrom_ = std::min(committedFrom_, k);
      if (!ok[i]) {
        frame_.RecordFailure(going[i]->path, going[i]->file.Error());
        continue;
      }
      if (!committed_.empty() && committed_.back().second + 1 == k) {
        committed_.back().second = k;
      } else {
        committed_.emplace_back(k, k);
      }
    }
  }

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
  size_t openAtOnce_ = PiecesOpenAtOnce();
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

// The yields of the splitting loop over `n` entries: before every 2000th entry and before
// each full piece is written.
void SplitYields(FrameHost& host, std::uint64_t size, size_t n) {
  size_t pieceStart = 0;
  size_t i = 0;
  // The loop steps from one event to the next rather than entry by entry: to the next
  // multiple of the yield interval or to the end of the current piece, whichever comes
  // first. A piece that fills yields once more at its end, just before it is written;
  // where that end is itself a multiple of the interval, the position yields twice.
  while (i < n) {
    if (i % kYieldInterval == 0) host.Yield({"splitting", i, n});
    const bool fills = size <= n - pieceStart;
    const size_t pieceEnd = fills ? pieceStart + static_cast<size_t>(size) : n;
    i = std::min(pieceEnd, (i / kYieldInterval + 1) * kYieldInterval);
    if (fills && i == pieceEnd) {
      host.Yield({"splitting", i, n});
      pieceStart = i;
    }
  }
}

// The folder the pieces go to, open, or -1.
int OpenPieceFolder(const SplitNameParts& parts) {
  const std::string folder = parts.directory.empty() ? "." : parts.directory;
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// True when `name` is a piece name of the series: base name, digits, ".txt".
bool IsPieceName(std::string_view name, const SplitNameParts& parts) {
  if (!name.starts_with(parts.baseName) || !name.ends_with(".txt")) return false;
  const std::string_view number =
      name.substr(parts.baseName.size(), name.size() - parts.baseName.size() - 4);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Temporary files of the series' pieces that a run killed outright left: the safe write
// removes those of the pieces it writes, and these are the rest (a shorter run now).
void RemoveStalePieceTemporaries(const SplitNameParts& parts, TemporaryFiles* temporaries) {
  const int folder = OpenPieceFolder(parts);
  if (folder < 0) return;
  std::vector<std::string> pieces;
  const int listed = ::dup(folder);
  if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      const size_t mark = name.rfind(".tmp-");
      if (!name.starts_with('.') || mark == std::string_view::npos) continue;
      const std::string_view piece = name.substr(1, mark - 1);
      if (IsPieceName(piece, parts)) pieces.emplace_back(piece);
    }
    ::closedir(dir);
  } else if (listed >= 0) {
    ::close(listed);
  }
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  StaleTemporaries own;
  StaleTemporaries& stale = temporaries ? temporaries->Stale() : own;
  for (const std::string& piece : pieces) stale.RemoveFrom(folder, "." + piece + ".tmp-");
  ::close(folder);
}

// The pieces after the last written that an earlier, longer run left, into `written`.
void FindLeftPieces(const PieceSeries& pieces, SplitWritten& written) {
  std::uint64_t k = pieces.Made() + 1;
  struct stat st {};
  while (::lstat(pieces.Name(k).c_str(), &st) == 0) ++k;
  written.leftCount = k - pieces.Made() - 1;
  if (written.leftCount == 0) return;
  written.leftFirst = pieces.Name(pieces.Made() + 1);
  written.leftLast = pieces.Name(k - 1);
}

}  // namespace

OperationResult SplitOutput(const FrameInputs& inputs, std::int64_t splitSize,
                            const ITextSource& texts, FrameHost& host,
                            const SplitSettings& settings, SplitWritten* written) {
  OperationHooks hooks;
  hooks.preCheck = [splitSize](OperationFrame& frame) {
    if (splitSize >= 1) return true;
    frame.Result().outcome = Outcome::kStopped;
    return false;
  };
  hooks.stream = [&](OperationFrame& frame) {
    const auto size = static_cast<std::uint64_t>(splitSize);
    const SplitNameParts parts =
        SplitOutputNameParts(inputs.outPath, frame.Context().locale.Page());
    PieceSeries pieces(frame, parts, size, settings.digits);
    size_t n = 0;
    StreamReading how = ReadingOf(frame);
    // Lines in the written form are counted, not cut; that form is CR LF's.
    how.countVerbatim = inputs.lineEnd == "\r\n";
    // The pieces take the batches; a source that fails part way is taken back out.
    struct PieceSink final : BatchSink {
      explicit PieceSink(PieceSeries& into) : pieces(into) {}
      void BeginSource(size_t source) override { pieces.BeginSource(source); }
      void Batch(const SourceBatch& batch) override { pieces.Add(batch); }
      void EndSource(size_t source) override { pieces.EndSource(source); }
      bool DropSource(size_t /*source*/) override { return pieces.DropSource(); }
      PieceSeries& pieces;
    } sink(pieces);
    std::string failure;
    const StreamEnd end = StreamSources(inputs.sourceLines, frame.Context().locale.Page(), host,
                                        sink, how, n, &failure);
    frame.Result().inputCount = n;
    if (end != StreamEnd::kRead) {
      // The pieces not committed yet go with their temporary files; those that went
      // early for want of descriptors are named.
      pieces.Abandon();
      const std::string went = pieces.Committed();
      if (end == StreamEnd::kStopped && went.empty()) {
        frame.Result().outcome = Outcome::kReadFailed;
        return;
      }
      if (failure.empty()) failure = "a source could not be read";
      const std::string already = went.empty() ? std::string() : "written already: " + went;
      StreamFailed(frame, StreamEnd::kFailed, failure, already);
      return;
    }
    SplitYields(host, size, n);
    pieces.Finish();
    RemoveStalePieceTemporaries(parts, frame.Context().temporaries);
    if (written) {
      *written = {};
      written->count = pieces.Made();
      if (written->count > 0) {
        written->first = pieces.Name(1);
        written->last = pieces.Name(pieces.Made());
      }
      FindLeftPieces(pieces, *written);
    }
    frame.Result().inputCount = n;
    frame.Result().outputCount = n;
  };
  hooks.report = ReportForm::kPlain;
  hooks.reportAfterBusy = true;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
