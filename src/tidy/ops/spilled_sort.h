#pragma once
// Group, scramble and dedupe of a list whose sort the memory budget cannot hold: the
// sources are streamed, each entry keyed as `keys` keys it (by its domain for group),
// and sorted beyond memory (tidy/sort/external_sort.h). The order is the keys' order
// with equal entries in list order, and dedupe keeps the first of each class in list
// order; a list that fits keeps the in-memory sort and its order.

#include <functional>

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

class SpillError;

enum class SpilledOrder {
  kScramble,  // every entry, by the whole entry's key
  kGroup,     // every entry, by its domain's key
  kDedupe,    // the first of each class of equal entries
};

// How many times its size in bytes the in-memory sort of a list may hold at its peak.
inline constexpr size_t kInMemorySortFactor = 4;

// True when the inputs' sources are known to be too large for the in-memory sort within
// inputs.memoryBudget: their regular files together (standard input too when it is one),
// times kInMemorySortFactor. Pipes, whose size is not known ahead, are not counted.
bool SortSpills(const FrameInputs& inputs);

// A sorting operation: beyond memory (SpilledSortOutput) when SortSpills says so, else
// `inMemory` on the same inputs. With a budget, the sources that are pipes (standard
// input too when it is one) are first copied into a private folder under the temporary
// directory and read from there, so that their size counts when the sort is chosen.
OperationResult SortingOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                              SpilledOrder order,
                              const std::function<OperationResult(const FrameInputs&)>& inMemory);

// The operation beyond memory, with its counts report. A full temporary disk (or any
// failure of the spill folder) ends it with the folder's name and the reason; nothing is
// replaced and nothing is left in the temporary directory.
OperationResult SpilledSortOutput(const FrameInputs& inputs, const ITextSource& texts,
                                  FrameHost& host, SpilledOrder order);

// Ends a run beyond memory whose spill folder failed: the file's name and the system's
// reason, in the run's code page. Nothing is replaced.
void EndWithSpillError(OperationFrame& frame, const SpillError& error);

}  // namespace tolvarix
