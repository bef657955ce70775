/*
 * Builds the messages shown when a run finishes, fails to save or lacks a path. Wording is looked
 * up by key in the text source passed in, and the pieces are joined around the counts in a fixed
 * order. Failed saves take a longer way: ReasonInTexts splits each English reason into step and
 * system text, then rebuilds it through the two tables here. Nothing is kept between calls.
 */
#include "tidy/frame/report_forms.h"

#include <cerrno>
#include <cstring>

#include "common/system_text.h"
#include "common/text_helpers.h"

namespace tolvarix {

namespace {

// The safe write's steps, as it names them in its reasons, and their keys.
constexpr struct {
  // Compared byte for byte with the writer's reason, so wording changed on one side alone falls
  // back to the untranslated reason.
  std::string_view english;
  std::string_view key;
} kWriteSteps[] = {
    {"empty path", "WhyEmptyPath"},
    {"cannot write to standard output", "WhyStdout"},
    {"is a folder", "WhyFolder"},
    {"cannot open the folder", "WhyOpenFolder"},
    {"cannot open", "WhyOpen"},
    {"cannot open: the file changed while it was opened", "WhyChanged"},
    {"the link is not followed: it belongs to another user and lies in a shared sticky folder",
     "WhyLink"},
    {"is a block device, which is never written to", "WhyBlockDevice"},
    {"cannot create", "WhyCreate"},
    {"write failed", "WhyWrite"},
    {"cannot set permissions", "WhyPermissions"},
    {"cannot replace", "WhyReplace"},
    {"written, but the folder could not be synced", "WhySync"},
};

// The system's reasons a write meets, keyed by their errno names.
constexpr struct {
  int number;
  std::string_view key;
} kErrors[] = {
    {EACCES, "ErrEACCES"},   {EPERM, "ErrEPERM"},
    {ENOENT, "ErrENOENT"},   {ENOTDIR, "ErrENOTDIR"},
    {EISDIR, "ErrEISDIR"},   {EEXIST, "ErrEEXIST"},
    {ELOOP, "ErrELOOP"},     {ENOSPC, "ErrENOSPC"},
#ifdef EDQUOT  // no disk quotas by errno on Windows
    {EDQUOT, "ErrEDQUOT"},
#endif
    {EROFS, "ErrEROFS"},     {EIO, "ErrEIO"},
    {EFBIG, "ErrEFBIG"},     {ENAMETOOLONG, "ErrENAMETOOLONG"},
    {EMFILE, "ErrEMFILE"},   {ENFILE, "ErrENFILE"},
    {ETXTBSY, "ErrETXTBSY"}, {EBUSY, "ErrEBUSY"},
    {EXDEV, "ErrEXDEV"},     {EPIPE, "ErrEPIPE"},
    {ENXIO, "ErrENXIO"},     {ENOMEM, "ErrENOMEM"},
    {EAGAIN, "ErrEAGAIN"},   {ENODEV, "ErrENODEV"},
    {EINVAL, "ErrEINVAL"},
};

// The safe write's reason ("step" or "step: the system's text") in the table's words
// where it has them; otherwise as the write gave it, in `page`.
std::string ReasonInTexts(const ITextSource& texts, const CodePage& page, std::string_view reason) {
  std::string_view step = reason, system;
  const size_t colon = reason.find(": ");
  bool whole = false;
  // One known step contains ": " itself, so the full reason is tried first; split, "cannot open:
  // the file changed while it was opened" would match plain "cannot open" and lose its own key.
  for (const auto& s : kWriteSteps) whole = whole || reason == s.english;
  if (!whole && colon != std::string_view::npos) {
    step = reason.substr(0, colon);
    system = reason.substr(colon + 2);
  }
  std::string stepText, systemText;
  for (const auto& s : kWriteSteps) {
    if (step == s.english) stepText = texts.GetText(s.key);
  }
  // An unknown step, or one whose key has no text, gives up the split and converts the entire
  // reason.
  if (stepText.empty()) return SystemTextToPage(reason, page);
  if (system.empty()) return stepText;
  for (const auto& e : kErrors) {
    // The errno number is not passed along, so it is recovered by comparing wording; this matches
    // only while strerror words the error as it did when the reason was made.
    if (system == std::strerror(e.number)) systemText = texts.GetText(e.key);
  }
  return stepText + ": " + (systemText.empty() ? SystemTextToPage(system, page) : systemText);
}

}  // namespace

std::string CountsReport(const ITextSource& texts, size_t outputCount, size_t inputCount) {
  return texts.GetText("Fisn1") + std::to_string(outputCount) + texts.GetText("Fisn2") +
         std::to_string(inputCount) + texts.GetText("Fisn3");
}

std::string PlainReport(const ITextSource& texts) { return texts.GetText("Fisn4"); }

std::string ExclusionReport(const ITextSource& texts, const CodePage& page, size_t outputCount,
                            size_t inputCount, size_t exclusionCount) {
  // Unlike the other pieces, the closing one has a built-in fallback, converted from UTF-8 to the
  // page of the texts around it.
  return texts.GetText("Fisn1") + std::to_string(outputCount) + texts.GetText("Fisn2") +
         std::to_string(inputCount) + texts.GetText("Fisn5") + std::to_string(exclusionCount) +
         TextOr(texts, "Fisn6", page.FromUtf8("]！"));
}

std::string SaveErrorReport(const ITextSource& texts, const CodePage& page,
                            std::span<const FailedOutput> failures, size_t listed) {
  std::string message = texts.GetText("SaveErr");
  for (size_t i = 0; i < failures.size() && i < listed; ++i) {
    message += "\n" + failures[i].path + ": " + ReasonInTexts(texts, page, failures[i].reason);
  }
  // The test also keeps the unsigned subtraction from wrapping. With 5 failures and `listed` 3,
  // three lines are followed by one counting 2.
  if (failures.size() > listed) {
    message += "\n" + page.FromUtf8("另有" + std::to_string(failures.size() - listed) +
                                    "个文件未能保存。");
  }
  return message;
}

std::string CheckPathsMessage(std::string_view sourceText, std::string_view outPath,
                              const ITextSource& texts) {
  std::string message;
  if (IsBlank(sourceText)) message += "\n" + texts.GetText("SAddrNull");
  if (IsBlank(outPath)) message += "\n" + texts.GetText("OAddrNull");
  if (message.empty()) return message;
  // Each part brings its own leading line break; trimming removes the first, while the one between
  // two parts stays.
  return std::string(Trim(message));
}

}  // namespace tolvarix
