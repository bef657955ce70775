#include "tidy/ops/hash_output.h"

#include <algorithm>

#include "tidy/frame/operation_runner.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

OperationResult HashOutput(const FrameInputs& inputs, DigestAlgorithm algorithm, HashForm form,
                           const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    const CodePage& page = frame.Context().locale.Page();
    StreamPlan plan;
    plan.kind = StreamKind::kRewrite;
    plan.lineEnd = frame.Inputs().lineEnd;
    const std::string_view lineEnd = plan.lineEnd;
    const size_t hexSize = DigestSize(algorithm) * 2;
    plan.rewriteRoom = [&](const SourcePart& part) {
      return part.entries.size() * (hexSize + lineEnd.size());
    };
    plan.rewrite = [&](std::span<const AddressList::Entry> entries, RemovalMark*, char* out,
                       size_t& lines) {
      Digester digester;
      std::string buffer;
      unsigned char digest[kLargestDigest];
      for (const AddressList::Entry& entry : entries) {
        const std::string_view hashed = HashedForm(entry.View(), form, page, buffer);
        if (hashed.empty()) continue;
        digester.Digest(algorithm, hashed, digest);
        const std::string hex = HexOf(digest, DigestSize(algorithm));
        out = std::copy(hex.begin(), hex.end(), out);
        out = std::copy(lineEnd.begin(), lineEnd.end(), out);
        ++lines;
      }
      return out;
    };
    StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
      YieldOverPositions(host, "hashing", counts.input, false);
    });
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
