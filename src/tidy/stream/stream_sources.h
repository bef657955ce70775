#pragma once
// StreamSources: GatherSources without the list. Every listed source is read in chunks
// and cut into entries by the address file's rules, and the entries are handed on a chunk
// at a time, so a list of any size passes through in the memory of a few chunks.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/chunk_reader.h"
#include "common/code_page.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

// A piece of a chunk's entries, cut on its own (StreamReading::inParts).
struct SourcePart {
  std::span<const AddressList::Entry> entries;
  size_t bytes = 0;  // the entries' bytes together, without line ends
};

// The entries of one chunk of one source, in order.
struct SourceBatch {
  size_t source = 0;                            // the index of its source in the source list
  std::span<const AddressList::Entry> entries;  // valid during the call only
  // With StreamReading::inParts the entries come in these pieces instead, in order, and
  // `entries` is empty.
  std::span<const SourcePart> parts;
  size_t first = 0;  // position of entries[0] in the whole stream
  size_t count = 0;  // the batch's lines: the entries and those counted in `verbatim`
  // The first `joined` entries began in an earlier chunk. When `clean`, the other lines
  // are exactly `verbatim`, each with its CR LF: the bytes a merge writes for them.
  size_t joined = 0;
  bool clean = false;
  std::string_view verbatim;
  ChunkReader::Chunk chunk;  // holds the bytes of `verbatim`; may be null
};

// How the sources are read.
struct StreamReading {
  ReadRules rules;                // pipes and standard input, for the command line
  bool stopOnUnreadable = false;  // a source that cannot be read ends the stream
  size_t chunkSize = 0;           // bytes per read; 0 for the usual size
  // Lines already in the written form are counted, not cut (LineCutter::Feed): a batch's
  // entries are then only the lines outside its verbatim bytes.
  bool countVerbatim = false;
  // A chunk's lines are cut in pieces on the worker threads, and handed on as parts.
  bool inParts = false;
};

// Where StreamSources hands what it reads. The calling protocol, for each source read:
//
//   BeginSource(s)                  calling thread, before the source's first batch
//   for each chunk with lines:
//     BeforeParts(n)                calling thread, only with StreamReading::inParts
//     Part(k, part), each k < n     a worker thread (the one that cut the part), in any
//                                   order, all done before the batch
//     Batch(batch)                  calling thread, the chunks in file order
//   EndSource(s)                    calling thread, once it was read to its end unchanged
//   or DropSource(s)                calling thread, when its read failed part way
//
// A source that cannot be opened gets no call at all. The calling thread is the one that
// called StreamSources, which also hears the host's yields between batches.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  virtual void BeginSource(size_t /*source*/) {}
  virtual void BeforeParts(size_t /*parts*/) {}
  virtual void Part(size_t /*k*/, const SourcePart& /*part*/) {}
  virtual void Batch(const SourceBatch& batch) = 0;
  virtual void EndSource(size_t /*source*/) {}
  // The batches handed on since BeginSource are to be taken back (the count is). False
  // when they cannot be: the run then ends as failed.
  virtual bool DropSource(size_t /*source*/) { return false; }
};

// How a stream of the sources ended.
enum class StreamEnd {
  kRead,     // every source read, or skipped as the rules allow
  kStopped,  // a source that could not be read ended it (stopOnUnreadable); the host heard
  kFailed,   // a source changed while it was read, could not be opened for want of
             // descriptors, or failed part way and could not be taken back: see `failure`
};

// Bytes per read of a source when the context names none.
inline constexpr size_t kDefaultStreamChunk = size_t{4} << 20;

// Hands the sink the entries of every source, in order, as GatherSources would append
// them, yielding before entries 0, 2000, 4000 ... of each file as it does. Sources that
// cannot be opened are skipped and the host hears of them; one whose read fails part way
// is dropped whole (DropSource) and named with the line where it failed. A regular file
// that is not at its end what it was at its start (rewritten or cut while it was read)
// ends the stream as failed. Pipes and standard input, where the rules allow them, stream
// in chunks too, with GatherSources' rules (a named pipe that no program writes to is
// empty). `count` is the number of entries handed on and kept.
StreamEnd StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                        BatchSink& sink, const StreamReading& how, size_t& count,
                        std::string* failure = nullptr);
// The same for a reader of batches alone, which cannot take a source back.
StreamEnd StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                        const std::function<void(const SourceBatch&)>& take,
                        const StreamReading& how, size_t& count, std::string* failure = nullptr);

}  // namespace tolvarix
