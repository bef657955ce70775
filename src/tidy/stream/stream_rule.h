#pragma once
// StreamRule: what a streaming operation decides about the entries that pass through it.
// The streaming core (stream_output.h) reads, cuts and writes; the rule only judges or
// rewrites, a part of a chunk at a time, so each call covers many entries and the loop
// over them stays inside the operation's own code.

#include <cstddef>
#include <span>
#include <string_view>

#include "tidy/list/address_list.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/stream/stream_sources.h"

namespace tolvarix {

struct StreamCounts {
  size_t input = 0;
  size_t output = 0;
};

// The calling protocol, for each source read (see BatchSink), by the plan's kind:
//
//   all       SourceBegins()               calling thread, before the source's first chunk
//   and for each chunk:
//   kFilter   Prepare(parts)               calling thread, only when Prepares()
//             Mark(entries, marked)        a worker thread, once per part, in any order
//   kRewrite  Room(part) then
//             Rewrite(entries, ...)        a worker thread, once per part, in any order
//   both      Dropped(entries, marks)      calling thread, once per part, in stream order,
//                                          once the chunk's parts are all done; only when
//                                          the plan names a removed file
//   all       SourceDropped()              calling thread, when the source failed part way
//                                          and what was written of it was taken back
//
// and once at the end, AfterReading(counts) on the calling thread, when every source was
// read and before the output is committed. A kCopy plan's rule hears only of the sources
// and AfterReading. Mark and Rewrite run on several workers at once, each with a part of its own:
// what they share they must guard.
class StreamRule {
 public:
  virtual ~StreamRule() = default;

  // Filter: whether Prepare must see each chunk's parts before any is marked.
  virtual bool Prepares() const { return false; }
  virtual void Prepare(std::span<const SourcePart> /*parts*/) {}
  // Filter: sets marked[i] to not 0 for each of `entries` to drop (all start at 0). A mark
  // may say why (which keyword, which file).
  virtual void Mark(std::span<const AddressList::Entry> /*entries*/, RemovalMark* /*marked*/) {}

  // Rewrite: the bytes Rewrite may write for `part`, at most.
  virtual size_t Room(const SourcePart& /*part*/) const { return 0; }
  // Rewrite: writes what the entries become (any number of lines, each with its line end)
  // from `out`, returns the end, and adds the lines written to `lines`. An entry it marks
  // (all start at 0) goes to Dropped, whatever it was written as.
  virtual char* Rewrite(std::span<const AddressList::Entry> /*entries*/, RemovalMark* /*marked*/,
                        char* out, size_t& /*lines*/) {
    return out;
  }

  // The entries of one part and their marks; those marked were dropped (ForEachDropped).
  virtual void Dropped(std::span<const AddressList::Entry> /*entries*/,
                       const RemovalMark* /*marks*/) {}

  // A source begins; one that failed part way is dropped, so that what the rule counted
  // of it can be taken back.
  virtual void SourceBegins() {}
  virtual void SourceDropped() {}

  // The operation's own yields and notes once the sources are read, and a file to go with
  // the output made ready.
  virtual void AfterReading(const StreamCounts& /*counts*/) {}

 protected:
  StreamRule() = default;
  StreamRule(const StreamRule&) = default;
  StreamRule& operator=(const StreamRule&) = default;
};

// Calls take(entry, mark) for each marked entry of a part, in order: the loop of a Dropped.
template <typename Take>
void ForEachDropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks,
                    Take&& take) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (marks[i]) take(entries[i].View(), marks[i]);
  }
}

}  // namespace tolvarix
