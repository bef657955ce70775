#pragma once
// TToolsFrm: the program's one window. The tidy page lists the sources, names the output
// and runs the eight operations; the about and update pages follow it.

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "BaseFormUnit/base_form.h"
#include "ToolsUnit/file_dialogs.h"
#include "ToolsUnit/report_details.h"
#include "ToolsUnit/site_texts.h"
#include "ToolsUnit/update_view.h"
#include "ToolsUnit/update_view_loader.h"
#include "ToolsUnit/url_opener.h"
#include "common/task_group.h"
#include "common/user_config.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"
#include "widgets/widgets.h"

class QCloseEvent;
class QShowEvent;

namespace tolvarix {

class LabelBaseline;
class TToolsFrm;

// What the operations need of the window: its message boxes, the busy panel, the yield
// to the event loop and the keyword box.
class ToolsFrmHost : public FrameHost {
 public:
  explicit ToolsFrmHost(TToolsFrm& form) : form_(form) {}
  // The report and the failure boxes carry what ReportDetails gathered meanwhile.
  void ShowInfo(std::string_view text) override;
  void ShowFailure(std::string_view text) override;
  void SourceSkipped(std::string_view path, ReadFailure why) override;
  void ExclusionFileUnread(std::string_view path, ReadFailure why) override;
  void OutputFailed(std::string_view path, std::string_view reason) override;
  void BeginBusy() override;
  void EndBusy() override;
  void Yield(const Progress& where) override;
  // The steps that do not yield (a write) handle events all the same: a click or a close
  // meanwhile waits for the operation (TToolsFrm::RequestOperation), so nothing nests.
  void ShowProgress(const Progress& where) override;
  void KeywordsNormalised(std::string_view text) override;
  // Each operation starts without the details of one that ended by a failure.
  void ForgetDetails() { details_.Clear(); }

  // Pending events are handled at a yield once this long has passed since they last were:
  // handling an empty queue costs microseconds, and long loops yield every few of them.
  static constexpr std::chrono::milliseconds kEventInterval{5};

 private:
  TToolsFrm& form_;
  ReportDetails details_;
  // When events were last handled at a yield; an operation's first yield always handles them.
  std::chrono::steady_clock::time_point eventsHandled_{};
};

class TToolsFrm : public TBaseFrm {
  Q_OBJECT
 public:
  // Outer size of the window, frame included, at 96 dpi.
  static constexpr int kOuterWidth = 695;
  static constexpr int kOuterHeight = 511;
  static constexpr int kStatusBarHeight = 19;
  static constexpr int kTabHeight = 18;
  static constexpr std::string_view kEditionCaption = "Tolvarix--专用版";  // UTF-8

  // Builds every control and runs FormCreate. `executableFolder` (with a trailing
  // separator) is where the translation and settings files are looked for; empty means
  // the running program's folder.
  explicit TToolsFrm(const OperationContext& context, std::string executableFolder = {},
                     QWidget* parent = nullptr);
  ~TToolsFrm() override;

  // Start-up and closing.
  void FormCreate();
  void FormShow();
  // Asks the close question; true lets the window close.
  bool FormCloseQuery();
  void FormClose();
  void ApplyEdition();
  void RegisterTexts() override;

  // The busy panel around an operation.
  void BeginBusy();
  void EndBusy();

  // Runs an operation button's handler. While an operation runs, a button pressed waits
  // and runs after it (once, however often pressed meanwhile), in the order pressed, and a
  // close request is asked once the running operation has ended; Yes drops what waits.
  void RequestOperation(void (TToolsFrm::*handler)());
  bool OperationRunning() const { return operationRunning_; }

  // The eight operations.
  void Button6Click();   // GroupByDomain
  void Button7Click();   // ScrambleOutput
  void Button9Click();   // MergeOutput
  void Button8Click();   // SplitOutput
  void Button10Click();  // DedupeOutput
  void Button13Click();  // ExcludeOutput
  void Button15Click();  // DeleteByKeywordOutput
  void Button17Click();  // AppendSuffixOutput

  // Settings file (tools_frm_settings.cpp).
  void LoadSettings();
  void SaveSettings();

  // File choice and the source list (tools_frm_files.cpp).
  void Button11Click();
  void Button12Click();
  void Button14Click();
  void Button16Click();
  void edtSourceAddrChange();
  void Label18DblClick();

  // About page, update page and links (tools_frm_links.cpp).
  void Label26Click();
  void Label25Click();
  void eLabel3Click();
  void SpeedButton43Click();
  // Loads the update page into its browser. Where no remote page may be shown, the page
  // holds a short text with the site's link instead (filled by FormShow).
  void StartUpdatePage();
  // The update page came into view: the first time, its browser is made and loads the
  // page. Nothing of the browser engine runs before.
  void UpdatePageShown();
  // False as root: the browser engine's sandbox cannot run then, and remote content is
  // never shown without it.
  static bool RemotePageAllowed();
  // Tests that load a page of their own from the loopback address as root set this.
  static inline bool RemotePageEvenAsRoot = false;
  // True while the update page shows the local page of a failed load.
  bool UpdatePageIsLocal() const { return localPageShown_; }
  // The local page shown when the update page cannot be loaded, in the window's language.
  QString UpdatePageUnreachableHtml() const;
  // Prepares WebBrowser2 inside TabSheet10, below Panel6; runs while the layout is built.
  // Only the local text of a root run is made here; the browser waits for UpdatePageShown.
  void BuildUpdatePage();
  // The page's short local text with the site's link, in place of the browser.
  void ShowUpdatePageText();
  void PlaceUpdatePageBrowser();
  // The texts the maker's build decides (Label26, eLabel3, Label44 and the status bar's
  // credit line); runs while the layout is built, before the captions are harvested.
  void FillSiteTexts();

  // The files named on the command line replace the source list.
  void OpenSources(const std::vector<std::string>& paths);

  // Files dropped on the source box are added to it, a folder by the select-all walk;
  // a file dropped on the output or exclusion box replaces its text (tools_frm_drops.cpp).
  void DropOnSources(const std::vector<std::string>& paths);

  // The inputs of an operation as the controls hold them now.
  FrameInputs Inputs() const;

  // Controls, in the order of the design (the translation walk follows it).
  TPageControl* RzPageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TLabel* Label28 = nullptr;
  TButton* Button16 = nullptr;
  TLabel* Label25 = nullptr;
  TButton* Button11 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label27 = nullptr;
  TLabel* Label18 = nullptr;
  TMemo* edtSourceAddr = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label24 = nullptr;
  TButton* Button12 = nullptr;
  TEdit* edtOutAddr = nullptr;
  TLabel* Label4 = nullptr;
  TButton* Button6 = nullptr;
  TLabel* Label26 = nullptr;
  TLabel* Label5 = nullptr;
  TButton* Button7 = nullptr;
  TLabel* Label9 = nullptr;
  TLabel* Label7 = nullptr;
  TButton* Button9 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label8 = nullptr;
  TButton* Button8 = nullptr;
  TLabel* Label13 = nullptr;
  TSpinEdit* SpinEdit1 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label11 = nullptr;
  TButton* Button10 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label19 = nullptr;
  TButton* Button13 = nullptr;
  TButton* Button14 = nullptr;
  TEdit* edtExceptFile = nullptr;
  TLabel* Label20 = nullptr;
  TButton* Button15 = nullptr;
  TLabel* Label21 = nullptr;
  TEdit* Edit1 = nullptr;
  TLabel* Label23 = nullptr;
  TLabel* Label22 = nullptr;
  TPanel* Panel3 = nullptr;
  TLabel* Label29 = nullptr;
  TButton* Button17 = nullptr;
  TEdit* Edit2 = nullptr;
  TLabel* Label16 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label17 = nullptr;
  TAnimate* Animate1 = nullptr;

  TTabSheet* TabSheet8 = nullptr;
  TLabel* lblCaption = nullptr;
  TLabel* eLabel3 = nullptr;
  TLabel* Label44 = nullptr;
  TLabel* Label15 = nullptr;
  TLabel* lblVersion = nullptr;

  TTabSheet* TabSheet10 = nullptr;
  TPanel* Panel6 = nullptr;
  TSpeedButton* SpeedButton43 = nullptr;
  // Fills the page below Panel6; null until the update page is first shown.
  QWidget* WebBrowser2 = nullptr;

  TStatusBar* StatusBar1 = nullptr;

  // The dialogs of the file buttons; each starts at the file last chosen in it.
  TFileDialog OpenDialog1{TFileDialog::Kind::kOpen, "打开"};  // titled from the table
  TFileDialog OpenDialog2{TFileDialog::Kind::kOpen};
  TFileDialog SaveDialog2{TFileDialog::Kind::kSave};
  // Stand-ins for the desktop's file dialogs and browser (tests); null means the desktop's.
  IFileChooser* FileChooser = nullptr;
  IUrlOpener* UrlOpener = nullptr;
  // Whether the program's folder can take the settings file; empty asks the system
  // (tests substitute it, since root may write anywhere).
  FolderWritableCheck FolderWritable;
  // The page WebBrowser2 loads when the update page is first shown.
  std::string UpdatePageAddress = UpdatePageUrl();
  // The module that holds the update page's browser (tests name one that is not there).
  QString UpdateViewModule = QString::fromLatin1(kUpdateViewModuleName);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTidyPage();
  void BuildAboutPage();
  void BuildUpdatePageStrip();
  void BuildStatusBar();
  void SetTabOrder();
  void WireHandlers();
  void PlaceAlignedControls();
  void FitOuterSize();
  void RefitWhenTheFrameIsKnown();
  void NameInputs();
  void AcceptFileDrops();
  bool HandleFileDrop(QObject* watched, QEvent* event);
  void FitLabelsToFaces();

  void RunGuardedOperation(void (TToolsFrm::*handler)());

  ToolsFrmHost host_{*this};
  // While the workers sort (a step that does not yield), the window still handles its
  // events; a click or a close meanwhile waits for the operation, so nothing nests.
  WaitPump paintWhileWaiting_{[] { QCoreApplication::processEvents(); }};
  bool operationRunning_ = false;
  bool closeWaiting_ = false;  // a close was asked for while an operation ran
  std::deque<void (TToolsFrm::*)()> waitingOperations_;
  bool shownOnce_ = false;
  QSize fittedFrame_;                       // the frame FitOuterSize last allowed for
  IUpdateView* updateView_ = nullptr;       // the browser in WebBrowser2, owned by TabSheet10
  bool localPageShown_ = false;             // the update page failed and its local page is shown
  LabelBaseline* labelBaseline_ = nullptr;  // draws every label's text; a child of the form
};

}  // namespace tolvarix
