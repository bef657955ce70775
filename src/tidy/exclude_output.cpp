/*
 * Removes from the gathered list the entries found in one or more exclusion files. The hooks given
 * to the runner refuse blank file names, then read the files, exclude, and write the result.
 */
#include <algorithm>
#include <vector>

#include "common/text_helpers.h"
#include "tidy/address_file.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/remove_excluded.h"
#include "tidy/removed_file.h"

namespace tolvarix {

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  // The span below points at this local string, which lives until the call returns.
  const std::string file(exceptFile);
  return ExcludeOutput(inputs, std::span<const std::string>(&file, 1), texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::span<const std::string> exceptFiles,
                              const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    // One blank name among several refuses the whole run, as does having no files.
    const bool blank = exceptFiles.empty() || std::any_of(exceptFiles.begin(), exceptFiles.end(),
                                                          [](const auto& f) { return IsBlank(f); });
    if (!blank) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.exclusionFiles = exceptFiles;
  hooks.work = [&](AddressList& addresses, OperationFrame& frame) {
    // An exclusion file that cannot be read excludes nothing, as the report's count of 0
    // then shows; or it ends the run before anything is written.
    std::vector<ExclusionFile> files(exceptFiles.size());
    for (size_t f = 0; f < files.size(); ++f) {
      files[f].path = exceptFiles[f];
      // Returning here skips both the exclusion and the write.
      if (!frame.ReadExclusionFile(files[f].path, files[f].entries)) return;
      // Sums over the files, so an entry listed in two of them counts twice: 3 and 4 entries give
      // 7.
      frame.Result().exclusionCount += files[f].entries.Count();
    }
    host.ShowProgress({"excluding", 0, 0});
    RemovedFile removed(frame);
    RemoveExcluded(addresses, files, frame.Context().locale, host, removed.Sink());
    // The list is written before the removed file is finished, which depends on that result.
    removed.Finish(frame.WriteOutput(addresses));
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
