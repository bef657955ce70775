#pragma once
// Exclusion by address files too large for the memory budget: the exclusion keys and the
// list's keys are shared out by hash into buckets on disk, each bucket is matched in
// memory, the removed positions are marked, and the list is streamed again to write the
// output and the removed file exactly as the exclusion in memory writes them. A source
// that cannot be read twice (a pipe, standard input) is copied to the spill folder as it
// is read the first time.

#include <cstddef>

#include "tidy/frame/operation_frame.h"
#include "tidy/ops/exclusion_rules.h"

namespace tolvarix {

// How many times the bytes of its address files the in-memory exclusion index holds, about.
inline constexpr size_t kInMemoryExclusionFactor = 4;

// True when the address files of `rules` are too large for the index in memory within
// inputs.memoryBudget: all regular files (a pipe's size is not known ahead, so a run with
// one keeps the index in memory), together times kInMemoryExclusionFactor beyond it.
bool ExclusionSpills(const FrameInputs& inputs, const ExclusionRules& rules);

// The stream of ExcludeOutput beyond memory. A full temporary disk (or any failure of the
// spill folder) ends it with the folder's name and the reason; nothing is replaced and
// nothing is left in the temporary directory.
void ExcludeBeyondMemory(OperationFrame& frame, const ExclusionRules& rules);

}  // namespace tolvarix
