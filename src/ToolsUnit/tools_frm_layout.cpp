// The window's design: every control at its place (pixels at 96 dpi), in the order of the
// design, which is the order the translation walk reads them in.

#include <QColor>
#include <QEvent>
#include <QResizeEvent>

#include "ToolsUnit/label_baseline.h"
#include "ToolsUnit/site_texts.h"
#include "ToolsUnit/tools_frm.h"
#include "common/pub.h"

namespace tolvarix {

namespace {

// Builds the window's pages, panels and status bar from fixed coordinates and keeps them in place
// afterwards. Small helper functions create each control, set its bounds and turn its UTF-8 text
// into the form's code page, and the Build methods call them page by page. Once the controls
// stand, FitLabelsToFaces corrects labels for the fonts really in use. Later size changes arrive
// by two routes: resizeEvent for the window itself, eventFilter for the update page.
const QColor kPageColor(235, 238, 243);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);

// The design's texts are written here in UTF-8; controls hold code-page bytes.
std::string InCodePage(const TBaseFrm& form, std::string_view utf8) {
  return form.Page().FromUtf8(utf8);
}

// Label takes a negative width as natural size, so {222, 4} gives just a position. Button, Edit
// and Panel pass all four numbers on and need a full set.
struct Bounds {
  int left, top, width = -1, height = -1;  // no width: natural size
};

// The container's font with the given colour and changes.
struct FontStyle {
  // A default QColor is invalid, which Style reads as keeping the container's colour.
  QColor color;
  int height = 0;  // pixels; 0 keeps the container's
  bool bold = false;
  bool underline = false;
};

// Starts from the control's current font and only adds to it: bold or underline set to false
// leaves a font that already has them unchanged.
void Style(TControl& control, const FontStyle& style) {
  TFont font = control.Font();
  if (style.color.isValid()) font.Color = style.color;
  // The sign is turned, so a style height of 13 is stored as -13.
  if (style.height > 0) font.Height = -style.height;
  font.Bold = font.Bold || style.bold;
  font.Underline = font.Underline || style.underline;
  control.SetFont(font);
}

TLabel* Label(TBaseFrm* owner, QWidget* parent, std::string_view name, std::string_view text,
              Bounds at, const FontStyle& style = {}) {
  auto* label = new TLabel(owner, parent, name);
  if (at.width < 0) {
    label->move(at.left, at.top);
    label->SetAutoSize(true);
  } else {
    label->SetBounds(at.left, at.top, at.width, at.height);
    // A longer text (the count, a translation) widens the label instead of being cut.
    label->SetGrowToText(true);
  }
  // A label with a default style never gets a font of its own here.
  if (style.color.isValid() || style.height > 0 || style.bold || style.underline) {
    Style(*label, style);
  }
  // Set last, when the sizing mode and the font that decide the text's extent are in place.
  label->SetCaption(InCodePage(*owner, text));
  return label;
}

TButton* Button(TBaseFrm* owner, QWidget* parent, std::string_view name, std::string_view text,
                Bounds at) {
  auto* button = new TButton(owner, parent, name);
  button->SetBounds(at.left, at.top, at.width, at.height);
  button->SetCaption(InCodePage(*owner, text));
  return button;
}

TEdit* Edit(TBaseFrm* owner, QWidget* parent, std::string_view name, Bounds at,
            std::string_view text = {}) {
  auto* edit = new TEdit(owner, parent, name);
  edit->SetBounds(at.left, at.top, at.width, at.height);
  edit->SetText(InCodePage(*owner, text));
  return edit;
}

TPanel* Panel(TComponent* owner, QWidget* parent, std::string_view name, Bounds at) {
  auto* panel = new TPanel(owner, parent, name);
  panel->SetBounds(at.left, at.top, at.width, at.height);
  // Without a bevel and in the page's colour, the panel does not stand out from the sheet, so its
  // controls look like part of the page.
  panel->SetBevelOuter(TPanel::Bevel::kNone);
  panel->SetColor(kPageColor);
  return panel;
}

TTabSheet* Sheet(TBaseFrm* owner, TPageControl* pages, std::string_view name,
                 std::string_view caption) {
  auto* sheet = new TTabSheet(owner, pages, name);
  sheet->SetCaption(InCodePage(*owner, caption));
  sheet->SetColor(kPageColor);
  return sheet;
}

// A word-wrapped label whose text needs more lines than the design gave it (the faces
// found here are taller than the design's) grows downwards, up to the next control below.
void GrowToText(TLabel& label) {
  // Labels without word wrap are left alone, so SetWordWrap has to be called before
  // FitLabelsToFaces runs.
  if (!label.WordWrap()) return;
  const int needed = label.heightForWidth(label.width()) - LabelBaseline::Shift(label);
  if (needed <= label.height()) return;
  int room = needed;
  for (QObject* child : label.parentWidget()->children()) {
    auto* other = qobject_cast<QWidget*>(child);
    // Controls that begin above the label's lower edge stand beside it or over it and set no
    // limit. Hidden ones do count, as they may be shown later.
    if (!other || other == &label || other->y() < label.y() + label.height()) continue;
    if (other->x() < label.x() + label.width() && other->x() + other->width() > label.x()) {
      // The nearest control below wins. At the design's places Label22 starts at 360 and is 38
      // high, and Panel1 starts at 398 and overlaps it sideways, so room becomes 398 - 360 = 38
      // and the label keeps its height.
      room = std::min(room, other->y() - label.y());
    }
  }
  label.SetHeight(std::max(label.height(), room));
}

}  // namespace

// RzPageControl1 must exist before this runs. Adding a control in the middle also changes the
// order of the translation walk, while the keyboard order is set apart from it in SetTabOrder.
void TToolsFrm::BuildTidyPage() {
  QWidget* page = TabSheet1 = Sheet(this, RzPageControl1, "TabSheet1", "整理");

  Label28 = Label(this, page, "Label28",
                  "提示：当选择的目录下文件个数超过1000个时请用“选择所有”按钮，否则选不全！",
                  {222, 4}, {.color = kRed});
  Button16 = Button(this, page, "Button16", "选择所有(&A)", {587, 17, 74, 19});
  Label25 = Label(this, page, "Label25",
                  "如果本免费软件好用，请帮忙点击一下我们网站上的广告，也算是对我们工作的支持！",
                  {3, 25, 539, 12}, {.color = kRed, .bold = true, .underline = true});
  Label25->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label25->SetHandCursor();
  Button11 = Button(this, page, "Button11", "打开(&O)", {587, 37, 74, 19});
  Label2 = Label(this, page, "Label2", "源地址", {23, 41, 47, 16});
  // Empty until edtSourceAddrChange writes the count; the 49 pixels are only a start, as the label
  // grows with its text.
  Label27 = Label(this, page, "Label27", "", {71, 42, 49, 12}, {.color = kRed});
  Label18 = Label(this, page, "Label18",
                  "注意：可以输入多个源地址，一行一个。    源地址格式如\"d:\\mail\\mail1.txt\"",
                  {138, 42, 431, 15}, {.color = kGreen, .height = 11});
  edtSourceAddr = new TMemo(this, page, "edtSourceAddr");
  edtSourceAddr->SetBounds(23, 57, 639, 107);
  Label3 = Label(this, page, "Label3", "输出地址", {23, 165, 62, 16});
  Label24 = Label(this, page, "Label24",
                  "说明：最后生成的邮件地址文件！如 d:\\mail\\最后生成的邮件地址.txt",
                  {97, 167, 412, 16}, {.color = kGreen});
  Button12 = Button(this, page, "Button12", "选地址(&S)", {587, 176, 74, 23});
  edtOutAddr = Edit(this, page, "edtOutAddr", {23, 180, 561, 20});

  Label4 = Label(this, page, "Label4", "1.", {23, 205});
  Button6 = Button(this, page, "Button6", "同一域名在一起输出", {38, 200, 135, 23});
  // The caption comes later, from FillSiteTexts.
  Label26 =
      Label(this, page, "Label26", "", {195, 201, 419, 31}, {.color = kBlue, .underline = true});
  Label26->SetWordWrap(true);
  Label26->SetHandCursor();
  Label5 = Label(this, page, "Label5", "2.", {23, 232});
  Button7 = Button(this, page, "Button7", "打乱输出", {38, 227, 135, 23});
  Label9 = Label(this, page, "Label9", "打乱原则是只按字符串排序！", {178, 233, 170, 16});
  Label7 = Label(this, page, "Label7", "3.", {23, 259});
  Button9 = Button(this, page, "Button9", "合并输出", {38, 254, 135, 23});
  Label10 = Label(this, page, "Label10", "只把多个文件合并在一起，不做任何其他的改变！",
                  {178, 260, 278, 16});
  Label8 = Label(this, page, "Label8", "4.", {23, 287});
  Button8 = Button(this, page, "Button8", "分割输出", {38, 280, 135, 23});
  Label13 = Label(this, page, "Label13", "每", {178, 286, 26, 16});
  SpinEdit1 = new TSpinEdit(this, page, "SpinEdit1");
  SpinEdit1->SetBounds(197, 282, 112, 21);
  // The starting split size, which Button8Click reads when the run begins.
  SpinEdit1->SetValue(200000);
  Label14 = Label(this, page, "Label14", "一个文件！", {313, 286, 74, 16});
  Label11 = Label(this, page, "Label11", "5.", {23, 313});
  Button10 = Button(this, page, "Button10", "过虑重复后输出", {38, 306, 135, 23});
  Label12 = Label(this, page, "Label12", "跟2差不多，但同时过虑重复的，如果数量多，可能较慢！",
                  {178, 313, 320, 16});
  Label19 = Label(this, page, "Label19", "6.", {23, 338});
  Button13 = Button(this, page, "Button13", "排除后输出", {38, 332, 135, 23});
  Button14 = Button(this, page, "Button14", "选择排除的地址文件", {176, 332, 141, 23});
  edtExceptFile = Edit(this, page, "edtExceptFile", {320, 335, 264, 20});
  Label20 = Label(this, page, "Label20", "7.", {23, 364});
  Button15 = Button(this, page, "Button15", "删除后输出", {38, 358, 135, 23});
  Label21 = Label(this, page, "Label21", "包含", {177, 364, 38, 16});
  Edit1 = Edit(this, page, "Edit1", {208, 360, 154, 20});
  Label23 = Label(this, page, "Label23", "将删除", {367, 364, 43, 20});
  Label22 = Label(this, page, "Label22",
                  "说明：执行后将删除包含有这些关键词的地址！可输入多个，逗号分隔！",
                  {422, 360, 256, 38});
  Label22->SetWordWrap(true);

  // Holds the controls of operation 8, so hiding the panel hides them together. Their places count
  // from the panel's corner: Button17 at top 2 stands at 381 + 2 = 383 on the page.
  Panel3 = Panel(this, page, "Panel3", {0, 381, 393, 28});
  Panel3->Hide();
  Label29 = Label(this, Panel3, "Label29", "8.", {23, 6});
  Button17 = Button(this, Panel3, "Button17", "在地址后追加", {38, 2, 135, 23});
  // The comma is the suffix Button17Click passes on unless the user changes it.
  Edit2 = Edit(this, Panel3, "Edit2", {208, 6, 121, 20}, ",");

  Label16 = Label(this, page, "Label16", SlowWorkNotice(), {16, 415, 385, 29},
                  {.color = kRed, .height = 13});

  // Begins exactly where Label22 ends (360 + 38 = 398), so the two do not overlap when the panel
  // is shown.
  Panel1 = Panel(this, page, "Panel1", {401, 398, 218, 47});
  Panel1->Hide();
  Label17 = Label(this, Panel1, "Label17", "正在整理，请稍候...", {3, 15, 125, 13},
                  {.color = kBlue, .height = 13});
  Animate1 = new TAnimate(this, Panel1, "Animate1");
  Animate1->SetBounds(141, 0, 80, 50);
}

void TToolsFrm::BuildAboutPage() {
  QWidget* page = TabSheet8 = Sheet(this, RzPageControl1, "TabSheet8", "关于系统");
  lblCaption = Label(this, page, "lblCaption", "", {22, 22, 525, 27});
  // Natural size, so a long text could run past the window's right edge; FitLabelsToFaces then
  // moves it left.
  eLabel3 =
      Label(this, page, "eLabel3", "", {377, 24}, {.color = kRed, .height = 11, .underline = true});
  eLabel3->SetHandCursor();
  Label44 = Label(this, page, "Label44", "", {22, 52, 543, 180});
  Label44->SetWordWrap(true);
  Label15 = Label(this, page, "Label15", SlowWorkNotice(), {22, 354, 531, 39},
                  {.color = kRed, .height = 13});
  Label15->SetWordWrap(true);
  // The program's version, filled in once the window's texts are known (FormCreate).
  lblVersion = Label(this, page, "lblVersion", "", {22, 300, 300, 16});
}

void TToolsFrm::BuildUpdatePageStrip() {
  TabSheet10 = Sheet(this, RzPageControl1, "TabSheet10", "官方更新");
  // The width is only that of the moment; eventFilter sets it again at each resize of the page.
  // The height of 21 is repeated there and as the browser's top in PlaceUpdatePageBrowser, so
  // change them together.
  Panel6 = Panel(this, TabSheet10, "Panel6", {0, 0, TabSheet10->width(), 21});
  SpeedButton43 = new TSpeedButton(this, Panel6, "SpeedButton43");
  SpeedButton43->SetBounds(7, 1, 56, 19);
  SpeedButton43->SetFlat(true);
  SpeedButton43->SetCaption(InCodePage(*this, "刷新(&R)"));
  TabSheet10->installEventFilter(this);
}

void TToolsFrm::BuildStatusBar() {
  StatusBar1 = new TStatusBar(this, this, "StatusBar1");
  // Panel 0, where FillSiteTexts puts the credit line.
  StatusBar1->AddPanel(450);
  StatusBar1->AddPanel(50);
}

// Links each control to the one before it, so all of them must have been built. Tab order differs
// from the order of creation: Button8 comes before Button9 here.
void TToolsFrm::SetTabOrder() {
  QWidget* order[] = {edtSourceAddr, edtOutAddr, Button6,  Button7,  Button8,  Button9,
                      Button10,      SpinEdit1,  Button11, Button12, Button13, edtExceptFile,
                      Button14,      Button15,   Edit1,    Button16, Button17, Edit2};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// The page control fills the window above the status bar, and the update page's browser
// fills its page below the tool strip; nothing else moves when the window is resized.
void TToolsFrm::PlaceAlignedControls() {
  const int w = width();
  const int h = height();
  // In a window lower than the status bar the height stops at 0 instead of going negative, and the
  // bar then sits at the top.
  RzPageControl1->SetBounds(0, 0, w, std::max(0, h - kStatusBarHeight));
  StatusBar1->SetBounds(0, std::max(0, h - kStatusBarHeight), w, kStatusBarHeight);
}

// Labels draw their text where the design's faces had it; a label of natural size that
// would run past the window's edge with the faces found here moves left to stay whole.
void TToolsFrm::FitLabelsToFaces() {
  labelBaseline_ = new LabelBaseline(this);
  // Needs every control at its place already, because GrowToText measures the free room against
  // the neighbours.
  for (TComponent* component : Components()) {
    auto* label = dynamic_cast<TLabel*>(component);
    if (!label) continue;
    labelBaseline_->Attach(label);
    GrowToText(*label);
    if (label->AutoSize() && label->x() + label->width() > width()) {
      // With a window 660 wide, a label at 377 that is 300 wide would end at 677, so it moves to
      // 360. One wider than the window starts at 0.
      label->move(std::max(0, width() - label->width()), label->y());
    }
  }
}

void TToolsFrm::resizeEvent(QResizeEvent* event) {
  TBaseFrm::resizeEvent(event);
  PlaceAlignedControls();
  RefitWhenTheFrameIsKnown();
}

bool TToolsFrm::eventFilter(QObject* watched, QEvent* event) {
  // Drops come first, and one handled there goes no further. Other events fall through.
  if (HandleFileDrop(watched, event)) return true;
  // The page control sizes this page, so the strip and the browser follow the page's own resize
  // event. The event is not consumed, and the page still handles it itself.
  if (watched == TabSheet10 && event->type() == QEvent::Resize) {
    const int w = TabSheet10->width();
    Panel6->SetBounds(0, 0, w, 21);
    PlaceUpdatePageBrowser();
  }
  return TBaseFrm::eventFilter(watched, event);
}

}  // namespace tolvarix
