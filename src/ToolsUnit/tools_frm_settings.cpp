// The settings file in the user's configuration folder (beside a portable copy of the
// program): loaded at the end of creation, saved on close.

#include <exception>

#include "ToolsUnit/settings_file.h"
#include "ToolsUnit/tools_frm.h"
#include "common/pub.h"
#include "common/user_config.h"

namespace tolvarix {

namespace {

// Beside a portable copy first; the user's configuration folder for an installed program,
// and where a portable copy's folder holds no file or cannot take one.
std::string SettingsPathToRead(const TToolsFrm& form) {
  return FileToRead(form.ExecutableFolder(), kSettingsFileName);
}

std::string SettingsPathToWrite(const TToolsFrm& form) {
  return FileToWrite(form.ExecutableFolder(), kSettingsFileName, form.FolderWritable);
}

}  // namespace

void TToolsFrm::LoadSettings() {
  // A settings file that cannot be read leaves the window at its defaults, silently.
  try {
    std::optional<SettingsValues> values =
        ReadSettingsFile(SettingsPathToRead(*this), Context().locale);
    if (!values) return;
    edtSourceAddr->Clear();
    // Line by line, so that an empty last line stays a line.
    for (const std::string& line : values->sourceLines) edtSourceAddr->AddLine(line);
    edtOutAddr->SetText(values->outputPath);
    edtExceptFile->SetText(values->exclusionPath);
    Edit1->SetText(values->keywords);
    if (values->HasSplitSize()) SpinEdit1->SetText(values->splitSize);
    edtSourceAddrChange();
  } catch (const std::exception&) {
  }
}

void TToolsFrm::SaveSettings() {
  // A failed save keeps the previous file and is not reported.
  try {
    SettingsValues values;
    values.sourceLines = edtSourceAddr->Lines();
    values.outputPath = edtOutAddr->Text();
    values.exclusionPath = edtExceptFile->Text();
    values.splitSize = SpinEdit1->Text();
    values.keywords = Edit1->Text();
    const std::string path = SettingsPathToWrite(*this);
    if (!path.empty()) WriteSettingsFile(path, values, Page());
  } catch (const std::exception&) {
  }
}

}  // namespace tolvarix
