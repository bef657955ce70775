#include "ToolsUnit/tools_frm.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

#include <algorithm>

#include "LangUnit/default_texts.h"
#include "ToolsUnit/program_icon.h"
#include "ToolsUnit/unexpected_failure.h"
#include "common/pub.h"
#include "common/version.h"
#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Estimated frame of a sizeable window until the real one is known: the client area the
// design was drawn for.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

}  // namespace

void ToolsFrmHost::ShowInfo(std::string_view text) {
  const std::string details =
      details_.Empty() ? std::string() : details_.Text(*form_.Language, form_.Page());
  details_.Clear();
  Pub.ShowInfo(text, details);
}

void ToolsFrmHost::ShowFailure(std::string_view text) { ShowInfo(text); }

void ToolsFrmHost::SourceSkipped(std::string_view path, ReadFailure why) {
  details_.SourceSkipped(path, why);
}

void ToolsFrmHost::ExclusionFileUnread(std::string_view path, ReadFailure why) {
  details_.ExclusionFileUnread(path, why);
}

void ToolsFrmHost::OutputFailed(std::string_view path, std::string_view reason) {
  details_.OutputFailed(path, reason);
}

void ToolsFrmHost::BeginBusy() {
  eventsHandled_ = {};
  form_.BeginBusy();
}

void ToolsFrmHost::EndBusy() { form_.EndBusy(); }

void ToolsFrmHost::Yield(const Progress& /*where*/) {
  if (std::chrono::steady_clock::now() - eventsHandled_ < kEventInterval) return;
  QCoreApplication::processEvents();
  eventsHandled_ = std::chrono::steady_clock::now();
}

void ToolsFrmHost::ShowProgress(const Progress& where) {
  if (QThread::currentThread() == form_.thread()) Yield(where);
}

void ToolsFrmHost::KeywordsNormalised(std::string_view text) { form_.Edit1->SetText(text); }

TToolsFrm::TToolsFrm(const OperationContext& context, std::string executableFolder, QWidget* parent)
    : TBaseFrm(context, "ToolsFrm", std::move(executableFolder), parent) {
  // Sizeable, with system menu and minimise but no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(kOuterWidth - kFrameWidth, kOuterHeight - kFrameHeight);

  RzPageControl1 = new TPageControl(this, this, "RzPageControl1");
  RzPageControl1->SetTabHeight(kTabHeight);
  BuildTidyPage();
  BuildAboutPage();
  BuildUpdatePageStrip();
  BuildUpdatePage();
  BuildStatusBar();
  FillSiteTexts();
  SetTabOrder();
  WireHandlers();
  PlaceAlignedControls();

  setWindowIcon(ProgramIcon());
  AcceptFileDrops();

  FormCreate();
  FitLabelsToFaces();
  NameInputs();
}

TToolsFrm::~TToolsFrm() = default;

void TToolsFrm::WireHandlers() {
  // Every handler runs guarded, so an unexpected failure is shown and the window goes on.
  auto on = [this](void (TToolsFrm::*handler)()) {
    return [this, handler] { Guarded([&] { (this->*handler)(); }); };
  };
  auto operation = [this](void (TToolsFrm::*handler)()) {
    return [this, handler] { RequestOperation(handler); };
  };
  Button6->OnClick = operation(&TToolsFrm::Button6Click);
  Button7->OnClick = operation(&TToolsFrm::Button7Click);
  Button9->OnClick = operation(&TToolsFrm::Button9Click);
  Button8->OnClick = operation(&TToolsFrm::Button8Click);
  Button10->OnClick = operation(&TToolsFrm::Button10Click);
  Button13->OnClick = operation(&TToolsFrm::Button13Click);
  Button15->OnClick = operation(&TToolsFrm::Button15Click);
  Button17->OnClick = operation(&TToolsFrm::Button17Click);

  Button11->OnClick = on(&TToolsFrm::Button11Click);
  Button12->OnClick = on(&TToolsFrm::Button12Click);
  Button14->OnClick = on(&TToolsFrm::Button14Click);
  Button16->OnClick = on(&TToolsFrm::Button16Click);
  edtSourceAddr->OnChange = on(&TToolsFrm::edtSourceAddrChange);
  Label18->OnDblClick = on(&TToolsFrm::Label18DblClick);

  Label26->OnClick = on(&TToolsFrm::Label26Click);
  Label25->OnClick = on(&TToolsFrm::Label25Click);
  eLabel3->OnClick = on(&TToolsFrm::eLabel3Click);
  SpeedButton43->OnClick = on(&TToolsFrm::SpeedButton43Click);
}

void TToolsFrm::RequestOperation(void (TToolsFrm::*handler)()) {
  if (operationRunning_) {
    if (std::find(waitingOperations_.begin(), waitingOperations_.end(), handler) ==
        waitingOperations_.end()) {
      waitingOperations_.push_back(handler);
    }
    return;
  }
  RunGuardedOperation(handler);
  for (;;) {
    if (closeWaiting_) {
      closeWaiting_ = false;
      if (close()) {
        waitingOperations_.clear();
        return;
      }
    }
    if (waitingOperations_.empty()) return;
    handler = waitingOperations_.front();
    waitingOperations_.pop_front();
    RunGuardedOperation(handler);
  }
}

void TToolsFrm::RunGuardedOperation(void (TToolsFrm::*handler)()) {
  operationRunning_ = true;
  host_.ForgetDetails();
  Guarded([&] { (this->*handler)(); });
  operationRunning_ = false;
}

void TToolsFrm::FormCreate() {
  ApplyEdition();
  TBaseFrm::FormCreate();
  // Texts that take the table's words, in the window's language.
  if (Language) {
    lblVersion->SetCaption(Language->GetText("Version") + Page().FromUtf8(kVersion));
    OpenDialog1.SetTitle(ToQt(Language->GetText("OpenDlg1")));
  }
  RzPageControl1->SetActivePage(TabSheet1);
  LoadSettings();
}

void TToolsFrm::FormShow() {
  ApplyEdition();
  if (RemotePageAllowed()) {
    UpdatePageShown();
  } else {
    StartUpdatePage();
  }
  lblCaption->SetCaption(Caption());
}

void TToolsFrm::ApplyEdition() {
  lblCaption->SetCaption("");
  SetCaption(Page().FromUtf8(kEditionCaption));
  Label25->Hide();
  Panel3->Show();
}

void TToolsFrm::RegisterTexts() {
  TBaseFrm::RegisterTexts();
  const CodePage& page = Page();
  RegisterMainWindowTexts(*Language, page);
  // The update page's local texts: when the page cannot be reached, and when no remote
  // page may be shown (the program runs as root).
  Language->AddText("UpdFail", page.FromUtf8("官方更新页面暂时无法打开，页面地址："));
  Language->AddText("UpdRetry", page.FromUtf8("请检查网络连接，然后按“刷新”重试。"));
  Language->AddText("UpdLocal",
                    page.FromUtf8("以 root 身份运行时不在程序内打开网上页面。请在浏览器中访问："));
  Language->AddText("Version", page.FromUtf8("版本："));
  Language->AddText("OpenDlg1", page.FromUtf8("打开"));
  // The details of a report box: what was skipped or not written, and why.
  const std::pair<std::string_view, std::string_view> details[] = {
      {"SkipHead", "未读取的源文件（已跳过）："},
      {"ExclHead", "未能读取的排除文件（其中的地址未排除）："},
      {"FailHead", "未能保存的文件："},
      {"SkipMissing", "文件不存在"},
      {"SkipFolder", "是文件夹"},
      {"SkipNotRegular", "不是普通文件"},
      {"SkipDenied", "没有读取权限"},
      {"SkipUnreadable", "无法读取"},
      {"SkipTooLarge", "文件太大，内存放不下"},
      {"DetMore1", "另有"},
      {"DetMore2", "个未列出。"},
  };
  for (const auto& [key, text] : details) Language->AddText(key, page.FromUtf8(text));
}

bool TToolsFrm::FormCloseQuery() { return Pub.AskYesNo(Language->GetText("BefExit")); }

void TToolsFrm::FormClose() { SaveSettings(); }

void TToolsFrm::BeginBusy() {
  Panel1->Show();
  Animate1->Play();
}

void TToolsFrm::EndBusy() {
  Animate1->Stop();
  Panel1->Hide();
}

void TToolsFrm::FitOuterSize() {
  // The outer size, frame included, is the designed one.
  fittedFrame_ = frameGeometry().size() - geometry().size();
  resize(kOuterWidth - fittedFrame_.width(), kOuterHeight - fittedFrame_.height());
}

void TToolsFrm::RefitWhenTheFrameIsKnown() {
  // The window manager adds its frame only after the first show; once it is known (or
  // changes), the outer size is fitted again and the window kept on the screen.
  if (!shownOnce_ || frameGeometry().size() - geometry().size() == fittedFrame_) return;
  FitOuterSize();
  if (QScreen* screen = this->screen()) {
    const QRect placed = PlaceOnScreen(frameGeometry(), screen->availableGeometry());
    if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
  }
}

void TToolsFrm::showEvent(QShowEvent* event) {
  if (!shownOnce_ && !event->spontaneous()) FitOuterSize();
  TBaseFrm::showEvent(event);
  if (shownOnce_ || event->spontaneous()) return;
  shownOnce_ = true;
  Guarded([this] { FormShow(); });
  // The source box has the focus when the window first shows.
  edtSourceAddr->setFocus(Qt::OtherFocusReason);
}

void TToolsFrm::moveEvent(QMoveEvent* event) {
  TBaseFrm::moveEvent(event);
  RefitWhenTheFrameIsKnown();
}

void TToolsFrm::NameInputs() {
  // A screen reader announces an input by the label beside it, or the button it serves.
  auto text = [](const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
      return StripAccelerators(button->text());
    }
    return QString();
  };
  struct Naming {
    QWidget* input;
    QLabel* buddy;  // the label that names it, when there is one
    QString name;
    QString description;
  };
  const Naming namings[] = {
      {edtSourceAddr, Label2, text(Label2), text(Label18)},
      {edtOutAddr, Label3, text(Label3), text(Label24)},
      {SpinEdit1, Label13, text(Button8) + u' ' + text(Label13) + u'…' + text(Label14), {}},
      {edtExceptFile, nullptr, text(Button14), {}},
      {Edit1, Label21, text(Label21) + u'…' + text(Label23), text(Label22)},
      {Edit2, nullptr, text(Button17), {}},
  };
  for (const Naming& n : namings) {
    if (n.buddy) n.buddy->setBuddy(n.input);
    n.input->setAccessibleName(n.name.trimmed());
    if (!n.description.isEmpty()) n.input->setAccessibleDescription(n.description);
  }
}

void TToolsFrm::closeEvent(QCloseEvent* event) {
  if (operationRunning_) {
    // Asked when the operation has ended (RequestOperation), so no answer cuts it short.
    closeWaiting_ = true;
    event->ignore();
    return;
  }
  bool mayClose = false;
  Guarded([&] { mayClose = FormCloseQuery(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  Guarded([this] { FormClose(); });
  event->accept();
}

}  // namespace tolvarix
