#pragma once
// What a run reads against what it writes, before anything is opened: a file the run
// writes must not be one it reads, except that the output may replace a source (it is
// written aside and renamed once every source has been read).

#include <string>

#include "cli/cli_options.h"
#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"

namespace tolvarix {

// True when `a` and `b` name one file: the same path once resolved (also for a file that
// does not exist yet) or the same device and inode.
bool SameFile(const std::string& a, const std::string& b);

// Refuses, with the message on stderr and 2, standard output (or an output path that
// names one of the process's descriptors) that is a regular file the run reads, which
// would grow while it is read, and a removed file that is a source, an exclusion file or
// the file behind standard output. 0 when nothing is refused.
// `run`: the run's inputs as the options made them.
int CheckRunFiles(const CliOptions& options, const FrameInputs& run, const ITextSource& texts);

}  // namespace tolvarix
