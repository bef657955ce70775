#include "cli/cli_run_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/cli_operations.h"
#include "cli/terminal_text.h"
#include "common/path_helpers.h"
#include "common/platform/files.h"

namespace tolvarix {
namespace {

struct FileId {
  std::uint64_t dev;
  std::uint64_t ino;
  bool regular;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

std::optional<FileId> IdOf(const platform::FileStatus& st) {
  return FileId{st.device, st.inode, st.IsRegular()};
}

std::optional<FileId> IdOfDescriptor(int fd) {
  platform::FileStatus st;
  if (!platform::StatusOfDescriptor(fd, st)) return std::nullopt;
  return IdOf(st);
}

// What an input names; "-" is standard input.
std::optional<FileId> IdOfInput(const std::string& path) {
  if (path == "-") return IdOfDescriptor(platform::kStandardInput);
  platform::FileStatus st;
  if (!platform::StatusOf(path, st)) return std::nullopt;
  return IdOf(st);
}

// Every file the run reads: the sources and the exclusion files of every kind.
std::vector<std::string> InputsOf(const CliOptions& options, const FrameInputs& run) {
  std::vector<std::string> inputs = run.sourceLines;
  for (const char* option : {"exclude", "exclude-hashed", "exclude-domains"}) {
    for (const std::string& file : options.Values(option)) inputs.push_back(file);
  }
  return inputs;
}

// A refusal in the words cat uses for it, without the hint to --help.
int Refuse(const ITextSource& texts, std::string_view key, std::string_view path) {
  PutText(stderr, "tolvarix-cli: " + FillIn(texts.GetText(key), {path}) + "\n");
  return 2;
}

// The descriptor an output path names as the process's own (standard output, /dev/stdout,
// /dev/fd/N, /proc/self/fd/N), or -1.
int OwnDescriptor(const FrameInputs& run, const std::string& path) {
  return run.IsStandardOutput(path) ? platform::kStandardOutput : OwnDescriptorOf(path);
}

// A descriptor written into one of the run's inputs: as cat says it.
int CheckDescriptor(int fd, const std::vector<std::string>& inputs, const ITextSource& texts) {
  const std::optional<FileId> out = IdOfDescriptor(fd);
  if (!out || !out->regular) return 0;
  for (const std::string& input : inputs) {
    const std::optional<FileId> in = IdOfInput(input);
    if (in && *in == *out) return Refuse(texts, "CliInputIsOutput", input);
  }
  return 0;
}

// A file written beside the output (--removed, --invalid): never one the run reads, nor
// the file the output's descriptor writes to. `keys` are the refusals' texts, for an input
// and for the output's file. `outputFd`: the descriptor the output is written to, or -1.
struct SideFileKeys {
  const char* empty;
  const char* isOutput;
  const char* isInput;
  const char* isOutputFile;
};

int CheckSideFile(const std::string& side, const std::vector<std::string>& inputs, int outputFd,
                  SideFileKeys keys, const ITextSource& texts) {
  const std::optional<FileId> id = IdOfInput(side);
  for (const std::string& input : inputs) {
    const bool same =
        input == "-" ? id && id == IdOfDescriptor(platform::kStandardInput) : SameFile(side, input);
    if (same) return UsageError(texts, keys.isInput, {input});
  }
  if (outputFd >= 0 && id && id == IdOfDescriptor(outputFd)) {
    return UsageError(texts, keys.isOutputFile);
  }
  return 0;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  if (!ea && !eb && ca == cb) return true;
  return platform::SameFile(a, b);
}

int CheckRunFiles(const CliOptions& options, const FrameInputs& run, const ITextSource& texts) {
  const std::vector<std::string> inputs = InputsOf(options, run);
  const std::string& output = run.outPath;
  const int outputFd = OwnDescriptor(run, output);
  if (outputFd >= 0) {
    if (int refused = CheckDescriptor(outputFd, inputs, texts)) return refused;
  }
  const struct {
    const char* option;
    SideFileKeys keys;
  } sides[] = {
      {"removed",
       {"CliRemovedEmpty", "CliRemovedIsOutput", "CliRemovedIsInput", "CliRemovedIsOutputFile"}},
      {"invalid",
       {"CliInvalidEmpty", "CliInvalidIsOutput", "CliInvalidIsInput", "CliInvalidIsOutputFile"}}};
  for (const auto& side : sides) {
    const std::optional<std::string> path = options.Value(side.option);
    if (!path) continue;
    if (path->empty()) return UsageError(texts, side.keys.empty);
    // Written after the output, on the output's path it would replace it.
    if (SameFile(*path, output)) return UsageError(texts, side.keys.isOutput);
    if (run.IsStandardOutput(*path)) {
      if (int refused = CheckDescriptor(platform::kStandardOutput, inputs, texts)) return refused;
    } else if (int refused = CheckSideFile(*path, inputs, outputFd, side.keys, texts)) {
      return refused;
    }
  }
  return 0;
}

}  // namespace tolvarix
