#include "tidy/ops/piece_series.h"

#include <algorithm>

#include "common/platform/files.h"
#include "common/platform/machine.h"
#include "common/temporary_files.h"
#include "common/text_helpers.h"
#include "tidy/list/skip_lines.h"

namespace tolvarix {
namespace {

// How many pieces may be open at once: each holds up to three descriptors (its temporary
// file, its folder, the file it replaces), and a few are kept for the sources and the
// rest of the program. The soft limit is raised to the hard one first, as far as a split
// could use.
size_t PiecesOpenAtOnce() {
  constexpr size_t kWanted = size_t{1} << 16;
  const size_t open = platform::DescriptorLimit(kWanted);
  if (open == 0) return 64;
  constexpr size_t kKept = 8;
  const size_t used = platform::OpenDescriptors(16) + kKept;
  return open > used + 3 ? (open - used) / 3 : 1;
}

// The folder the pieces go to, open, or -1.
int OpenPieceFolder(const SplitNameParts& parts) {
  const std::string folder = parts.directory.empty() ? "." : parts.directory;
  return platform::OpenFolder(folder);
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
  platform::ListFolder(folder, [&](std::string_view name) {
    const size_t mark = name.rfind(".tmp-");
    if (!name.starts_with('.') || mark == std::string_view::npos) return;
    const std::string_view piece = name.substr(1, mark - 1);
    if (IsPieceName(piece, parts)) pieces.emplace_back(piece);
  });
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  StaleTemporaries own;
  StaleTemporaries& stale = temporaries ? temporaries->Stale() : own;
  for (const std::string& piece : pieces) stale.RemoveFrom(folder, "." + piece + ".tmp-");
  platform::CloseDescriptor(folder);
}

}  // namespace

PieceSeries::PieceSeries(OperationFrame& frame, const SplitNameParts& parts, std::uint64_t size,
                         unsigned digits)
    : frame_(frame),
      parts_(parts),
      size_(size),
      digits_(digits),
      sources_(SourceFiles(frame.Inputs().sourceLines, frame.Inputs().readRules)),
      pool_(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max())),
      queue_(kStreamBufferSize, kStreamBuffers, pool_, pool_.Threads()),
      openAtOnce_(PiecesOpenAtOnce()) {}

std::vector<PieceSeries::FileId> PieceSeries::SourceFiles(std::span<const std::string> sources,
                                                          const ReadRules& rules) {
  std::vector<FileId> files;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (IsBlank(sources[i])) continue;
    platform::FileStatus st;
    const bool found = rules.dashIsStandardInput && sources[i] == "-"
                           ? platform::StatusOfDescriptor(platform::kStandardInput, st)
                           : platform::StatusOf(sources[i], st);
    if (found) files.push_back({st.device, st.inode, i});
  }
  return files;
}

void PieceSeries::Add(const SourceBatch& batch) {
  if (batch.clean && batch.chunk && lineEnd_ == "\r\n") {
    // The lines after the joined ones are the verbatim bytes: they go out in ranges of
    // the chunk, cut at the piece borders, with no entry made of them.
    AddEntries(batch.entries.first(batch.joined));
    AddVerbatim(batch.verbatim, batch.count - batch.joined, batch.chunk);
    return;
  }
  AddEntries(batch.entries);
}

void PieceSeries::BeginSource(size_t source) {
  reading_ = source;
  mark_.piece = current_ ? current_->number : k_;
  mark_.lines = current_ ? inPiece_ : 0;
  mark_.bytes = current_ && output_ ? output_->Bytes() : 0;
}

bool PieceSeries::DropSource() {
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

void PieceSeries::Finish() {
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
  } else {
    finishing_ = true;
    CommitHeld(held_.size());
  }
  RemoveStalePieceTemporaries(parts_, frame_.Context().temporaries);
}

void PieceSeries::Abandon() {
  if (current_) EndWriting();
  current_.reset();
  held_.clear();
}

std::string PieceSeries::Committed() const {
  std::string text;
  for (const auto& [from, to] : committed_) {
    if (!text.empty()) text += ", ";
    text += PieceRange(Name(from), Name(to), to - from + 1);
  }
  return text;
}

SplitWritten PieceSeries::Written() const {
  SplitWritten written;
  written.count = Made();
  if (written.count > 0) {
    written.first = Name(1);
    written.last = Name(Made());
  }
  std::uint64_t k = Made() + 1;
  platform::FileStatus st;
  while (platform::EntryStatusOf(Name(k), st)) ++k;
  written.leftCount = k - Made() - 1;
  if (written.leftCount == 0) return written;
  written.leftFirst = Name(Made() + 1);
  written.leftLast = Name(k - 1);
  return written;
}

void PieceSeries::AddEntries(std::span<const AddressList::Entry> entries) {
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

void PieceSeries::AddVerbatim(std::string_view bytes, size_t lines,
                              const std::shared_ptr<const void>& hold) {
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

void PieceSeries::Begin() {
  if (held_.size() + 1 > openAtOnce_) MakeRoom();
  current_ = std::make_unique<Piece>(queue_, frame_.Context().temporaries, Name(k_), k_);
  ++k_;
  platform::FileStatus st;
  if (platform::StatusOf(current_->path, st)) {
    for (const FileId& f : sources_) {
      const bool same = f.device == st.device && f.inode == st.inode;
      if (same && (current_->replaces == kNoSource || f.source > current_->replaces)) {
        current_->replaces = f.source;
      }
    }
  }
  current_->file.Open(current_->path);
  output_.emplace(current_->file);
  inPiece_ = 0;
}

void PieceSeries::EndWriting() {
  output_.reset();
  current_->lastSource = reading_;
  current_->file.StartWriteback();
}

void PieceSeries::End() {
  EndWriting();
  held_.push_back(std::move(current_));
}

bool PieceSeries::MayGo(const Piece& p, bool forced) const {
  if (p.replaces != kNoSource) return finishing_;
  return forced || p.lastSource < readUpTo_;
}

void PieceSeries::MakeRoom() {
  const size_t before = held_.size();
  CommitHeld(before);
  if (held_.size() < before) return;
  // Only pieces of the source being read are held: the oldest go now, and a failure of
  // that source later names them as written.
  forced_ = true;
  CommitHeld(before);
  forced_ = false;
}

void PieceSeries::CommitHeld(size_t n) {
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

}  // namespace tolvarix
