// The settings file beside the executable: loaded at the end of creation, saved on close.

#include <exception>

#include "ToolsUnit/settings_file.h"
#include "ToolsUnit/tools_frm.h"
#include "common/pub.h"
#include "widgets/window_context.h"

namespace tolvarix {

namespace {

std::string SettingsPath(const TToolsFrm& form) {
  return form.ExecutableFolder() + std::string(kSettingsFileName);
}

}  // namespace

void TToolsFrm::LoadSettings() {
  // A settings file that cannot be read leaves the window at its defaults, silently.
  try {
    std::optional<SettingsValues> values =
        ReadSettingsFile(SettingsPath(*this), WindowContext().locale);
    if (!values) return;
    edtSourceAddr->Clear();
    // Line by line, so that an empty last line stays a line.
    for (const std::string& line : values->sourceLines) edtSourceAddr->AddLine(line);
    edtOutAddr->SetText(values->soutaddr);
    edtExceptFile->SetText(values->exceptfile);
    Edit1->SetText(values->edit1);
    if (values->HasCount()) SpinEdit1->SetText(values->count);
    edtSourceAddrChange();
  } catch (const std::exception&) {
  }
}

void TToolsFrm::SaveSettings() {
  // A failed save keeps the previous file and is not reported.
  try {
    SettingsValues values;
    values.sourceLines = edtSourceAddr->Lines();
    values.soutaddr = edtOutAddr->Text();
    values.exceptfile = edtExceptFile->Text();
    values.count = SpinEdit1->Text();
    values.edit1 = Edit1->Text();
    WriteSettingsFile(SettingsPath(*this), values, WindowContext().locale.Page());
  } catch (const std::exception&) {
  }
}

}  // namespace tolvarix
