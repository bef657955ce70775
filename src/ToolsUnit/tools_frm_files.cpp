// Choosing the source, output and exclusion files, and the source count.

#include <string>

#include "ToolsUnit/folder_walk.h"
#include "ToolsUnit/output_path_rule.h"
#include "ToolsUnit/redraw_suspension.h"
#include "ToolsUnit/tools_frm.h"

namespace tolvarix {

// Fills the path boxes from file dialogs and keeps the source count in step. A choice of files, an
// opened list or a folder walk replaces the whole source list, and edtSourceAddrChange then writes
// the count, called directly after SetLines or by the lines as they are added. A dialog that hands
// back no list leaves the boxes as they were.
void TToolsFrm::Button11Click() {
  std::optional<std::vector<std::string>> files = OpenDialog1.Execute(FileChooser, this);
  if (!files) return;
  edtSourceAddr->SetLines(*files);
  edtSourceAddrChange();
}

void TToolsFrm::Button12Click() {
  std::optional<std::vector<std::string>> file = SaveDialog2.Execute(FileChooser, this);
  if (!file || file->empty()) return;
  edtOutAddr->SetText(ForceTxtExtension(file->front()));
}

void TToolsFrm::Button14Click() {
  std::optional<std::vector<std::string>> files = OpenDialog2.Execute(FileChooser, this);
  if (!files || files->empty()) return;
  edtExceptFile->SetText(files->front());
}

void TToolsFrm::Button16Click() {
  std::optional<std::vector<std::string>> files = OpenDialog1.Execute(FileChooser, this);
  if (!files) return;
  // An empty list is not the same as no list: here the user gets a message, above the method just
  // ends.
  if (files->empty()) {
    QtFileChooser qtChooser;
    (FileChooser ? *FileChooser : qtChooser)
        .ShowPlainMessage(this, QStringLiteral("至少选择一个以上文件！"));
    return;
  }
  RedrawSuspension suspended(*edtSourceAddr);
  // The chosen file only points to its folder; the walk decides which files are listed.
  edtSourceAddr->Clear();
  // Each added line runs the change handler, so the count follows the walk.
  WalkFolder(FolderOfFile(files->front()),
             [this](const std::string& path) { edtSourceAddr->AddLine(path); });
}

void TToolsFrm::OpenSources(const std::vector<std::string>& paths) {
  edtSourceAddr->SetLines(paths);
  edtSourceAddrChange();
}

void TToolsFrm::edtSourceAddrChange() {
  if (!Language) return;  // not before the language table exists
  Label27->SetCaption(std::to_string(edtSourceAddr->LineCount()) + Language->GetText("Unit"));
}

void TToolsFrm::Label18DblClick() { Button16->Show(); }

}  // namespace tolvarix
