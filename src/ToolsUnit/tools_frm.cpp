#include "ToolsUnit/tools_frm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "LangUnit/default_texts.h"
#include "ToolsUnit/unexpected_failure.h"
#include "common/pub.h"
#include "widgets/window_context.h"

namespace tolvarix {

namespace {

// Estimated frame of a sizeable window until the real one is known: the client area the
// design was drawn for.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

}  // namespace

void ToolsFrmHost::ShowInfo(std::string_view text) { Pub.ShowInfo(text); }

void ToolsFrmHost::BeginBusy() { form_.BeginBusy(); }

void ToolsFrmHost::EndBusy() { form_.EndBusy(); }

void ToolsFrmHost::Yield(const Progress& /*where*/) { QCoreApplication::processEvents(); }

void ToolsFrmHost::KeywordsNormalised(std::string_view text) { form_.Edit1->SetText(text); }

TToolsFrm::TToolsFrm(std::string executableFolder, QWidget* parent)
    : TBaseFrm("ToolsFrm", std::move(executableFolder), parent) {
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

  FormCreate();
  FitLabelsToFaces();
}

TToolsFrm::~TToolsFrm() = default;

void TToolsFrm::WireHandlers() {
  // Every handler runs guarded, so an unexpected failure is shown and the window goes on.
  auto on = [this](void (TToolsFrm::*handler)()) {
    return [this, handler] { Guarded([&] { (this->*handler)(); }); };
  };
  Button6->OnClick = on(&TToolsFrm::Button6Click);
  Button7->OnClick = on(&TToolsFrm::Button7Click);
  Button9->OnClick = on(&TToolsFrm::Button9Click);
  Button8->OnClick = on(&TToolsFrm::Button8Click);
  Button10->OnClick = on(&TToolsFrm::Button10Click);
  Button13->OnClick = on(&TToolsFrm::Button13Click);
  Button15->OnClick = on(&TToolsFrm::Button15Click);
  Button17->OnClick = on(&TToolsFrm::Button17Click);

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

void TToolsFrm::FormCreate() {
  ApplyEdition();
  TBaseFrm::FormCreate();
  RzPageControl1->SetActivePage(TabSheet1);
  LoadSettings();
}

void TToolsFrm::FormShow() {
  ApplyEdition();
  StartUpdatePage();
  lblCaption->SetCaption(Caption());
}

void TToolsFrm::ApplyEdition() {
  lblCaption->SetCaption("");
  SetCaption(WindowContext().locale.Page().FromUtf8(kEditionCaption));
  Label25->Hide();
  Panel3->Show();
}

void TToolsFrm::RegisterTexts() {
  TBaseFrm::RegisterTexts();
  RegisterMainWindowTexts(*Language, WindowContext().locale.Page());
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
  // Once the platform knows the frame, the outer size is the designed one.
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
}

void TToolsFrm::showEvent(QShowEvent* event) {
  if (!shownOnce_ && !event->spontaneous()) FitOuterSize();
  TBaseFrm::showEvent(event);
  if (shownOnce_ || event->spontaneous()) return;
  shownOnce_ = true;
  Guarded([this] { FormShow(); });
}

void TToolsFrm::closeEvent(QCloseEvent* event) {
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
