#include "LangUnit/scan_form.h"

#include <QApplication>
#include <QToolTip>

#include <vector>

#include "LangUnit/comma_text.h"
#include "common/text_helpers.h"
#include "widgets/t_button.h"
#include "widgets/t_edit.h"
#include "widgets/t_label.h"
#include "widgets/t_page_control.h"
#include "widgets/t_panel.h"
#include "widgets/t_status_bar.h"

namespace tolvarix {

namespace {

void SetDefaultFontOf(TControl& control) {
  TFont font = control.Font();
  SetDefaultFont(font);
  control.SetFont(font);
}

// Qt keeps the menu and tool-tip fonts as QFonts: only the face changes there.
void SetDefaultApplicationFonts() {
  const QString face = QString::fromLatin1(kDefaultFontName.data(), kDefaultFontName.size());
  QFont menu = QApplication::font("QMenu");
  menu.setFamilies({face, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
  QApplication::setFont(menu, "QMenu");
  QFont hint = QToolTip::font();
  hint.setFamilies({face, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
  QToolTip::setFont(hint);
}

std::string JoinPanelTexts(const TStatusBar& bar) {
  std::string s;
  for (size_t i = 0; i < bar.PanelCount(); ++i) {
    if (IsBlank(s)) {
      s = bar.Panel(i).Text;
    } else {
      s += ',';
      s += bar.Panel(i).Text;
    }
  }
  return s;
}

void ApplyPanelTexts(TStatusBar& bar, std::string_view text, const CodePage& page) {
  std::vector<std::string> items = SplitCommaText(text, page);
  for (size_t i = 0; i < bar.PanelCount() && i < items.size(); ++i) {
    bar.SetPanelText(i, items[i]);
  }
}

// Labels left alone keep the font they show now, even when it is their container's and
// the container's font is about to change.
void KeepUntranslatedLabelFonts(const TComponent& root) {
  for (TComponent* c : root.Components()) {
    if (c->Tag() >= kUntranslatedTag) {
      if (auto* label = dynamic_cast<TLabel*>(c); label && label->ParentFont()) {
        label->SetFont(label->Font());
      }
    }
    KeepUntranslatedLabelFonts(*c);
  }
}

// The rows of controls with a caption: registered in harvest, replaced and given the
// default font in apply.
template <class Control>
void CaptionRow(TeLanguage& language, const TComponent& owner, Control& control, bool harvest) {
  if (harvest) {
    AddComponentText(language, &owner, control, control.Caption());
  } else {
    // A key the file leaves out keeps the designed caption.
    const std::string key = ComponentKey(&owner, control);
    if (!language.LeftOut(key)) control.SetCaption(language.GetText(key));
    SetDefaultFontOf(control);
  }
}

// The first row of the rules that matches `c`, in harvest or apply mode.
void ScanComponent(TeLanguage& language, const TComponent& owner, TComponent& c, bool harvest) {
  if (auto* label = dynamic_cast<TLabel*>(&c)) {
    if (label->Tag() >= kUntranslatedTag) return;
    CaptionRow(language, owner, *label, harvest);
    // Widened for the translated text only; a label the file leaves out keeps its size.
    if (!harvest && !language.LeftOut(ComponentKey(&owner, c))) {
      label->SetWidth(label->Width() + kLabelWidening);
    }
  } else if (auto* button = dynamic_cast<TButton*>(&c)) {
    CaptionRow(language, owner, *button, harvest);
  } else if (auto* edit = dynamic_cast<TCustomEdit*>(&c)) {
    edit->SetImeName({});
    if (!harvest) SetDefaultFontOf(*edit);
  } else if (auto* speed = dynamic_cast<TSpeedButton*>(&c)) {
    CaptionRow(language, owner, *speed, harvest);
  } else if (auto* panel = dynamic_cast<TPanel*>(&c)) {
    if (!harvest) SetDefaultFontOf(*panel);
  } else if (auto* bar = dynamic_cast<TStatusBar*>(&c)) {
    if (harvest) {
      AddComponentText(language, &owner, c, JoinPanelTexts(*bar));
    } else {
      // Left out of the file, the designed panels stay: their joined text would split
      // again at its blanks.
      const std::string key = ComponentKey(&owner, c);
      if (!language.LeftOut(key))
        ApplyPanelTexts(*bar, language.GetText(key), language.Locale().Page());
      SetDefaultFontOf(*bar);
    }
  } else if (auto* pages = dynamic_cast<TPageControl*>(&c)) {
    if (!harvest) SetDefaultFontOf(*pages);
  } else if (auto* sheet = dynamic_cast<TTabSheet*>(&c)) {
    CaptionRow(language, owner, *sheet, harvest);
  }
}

}  // namespace

void ScanForm(TeLanguage& language, TComponent& root, bool harvest) {
  if (!harvest) {
    if (auto* form = dynamic_cast<TControl*>(&root); form && form->Widget()->isWindow()) {
      // A failure with the fonts leaves the walk to go on.
      try {
        KeepUntranslatedLabelFonts(root);
        SetDefaultFontOf(*form);
        SetDefaultApplicationFonts();
      } catch (...) {
      }
    }
  }
  // The list as it stands now; the walk adds no components.
  const std::vector<TComponent*> components = root.Components();
  for (TComponent* c : components) {
    if (c->IsWindowedControl()) ScanForm(language, *c, harvest);
    ScanComponent(language, root, *c, harvest);
  }
}

void AddComponentText(TeLanguage& language, const TComponent* owner, const TComponent& component,
                      std::string_view text) {
  if (IsBlank(text)) return;
  language.AddText(ComponentKey(owner, component), text);
}

std::string ComponentKey(const TComponent* owner, const TComponent& component) {
  std::string key = owner ? owner->Name() : std::string();
  key += '.';
  key += component.Name();
  return key;
}

void SetDefaultFont(TFont& font) {
  font.Name = kDefaultFontName;
  font.Charset = kDefaultCharset;
}

}  // namespace tolvarix
