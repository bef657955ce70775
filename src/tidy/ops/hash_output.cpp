/*
 * Writes digest lines by plugging one rewriting rule into the shared streaming run. HashOutput
 * installs a stream hook, which builds the plan and the rule on its own stack and hands them to
 * StreamToOutput; the rule sizes the output, then fills it.
 */
#include "tidy/ops/hash_output.h"

#include <algorithm>

#include "tidy/frame/operation_runner.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

namespace {

// Each entry becomes the hex digest of its hashed form; one with no such form is left out.
class HashRule final : public StreamRule {
 public:
  HashRule(DigestAlgorithm algorithm, HashForm form, const CodePage& page, std::string_view lineEnd,
           FrameHost& host)
      : algorithm_(algorithm),
        form_(form),
        page_(page),
        lineEnd_(lineEnd),
        hexSize_(DigestSize(algorithm) * 2),
        host_(host) {}

  size_t Room(const SourcePart& part) const override {
    // An upper bound, as Rewrite copies without checking the space left: a 32-byte digest with CR
    // LF needs 64 + 2 = 66 bytes an entry. Skipped entries only leave slack, so a change to what
    // Rewrite emits must change this too.
    return part.entries.size() * (hexSize_ + lineEnd_.size());
  }
  char* Rewrite(std::span<const AddressList::Entry> entries, RemovalMark* /*marked*/, char* out,
                size_t& lines) override {
    Digester digester;
    std::string buffer;
    unsigned char digest[kLargestDigest];
    for (const AddressList::Entry& entry : entries) {
      const std::string_view hashed = HashedForm(entry.View(), form_, page_, buffer);
      // Skipped before any write, so `out` and `lines` both stay put.
      if (hashed.empty()) continue;
      digester.Digest(algorithm_, hashed, digest);
      const std::string hex = HexOf(digest, DigestSize(algorithm_));
      out = std::copy(hex.begin(), hex.end(), out);
      out = std::copy(lineEnd_.begin(), lineEnd_.end(), out);
      ++lines;
    }
    return out;
  }
  void AfterReading(const StreamCounts& counts) override {
    YieldOverPositions(host_, "hashing", counts.input, false);
  }

 private:
  const DigestAlgorithm algorithm_;
  const HashForm form_;
  const CodePage& page_;
  // A view, not a copy: its characters must outlive the rule.
  const std::string_view lineEnd_;
  const size_t hexSize_;
  FrameHost& host_;
};

}  // namespace

OperationResult HashOutput(const FrameInputs& inputs, DigestAlgorithm algorithm, HashForm form,
                           const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    // Comes before the rule can run, and so before Rewrite makes a Digester.
    PrepareDigests();
    StreamPlan plan;
    plan.kind = StreamKind::kRewrite;
    plan.lineEnd = frame.Inputs().lineEnd;
    HashRule rule(algorithm, form, frame.Context().locale.Page(), plan.lineEnd, host);
    plan.rule = &rule;
    StreamToOutput(frame, plan);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
