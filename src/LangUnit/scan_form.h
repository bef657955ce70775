#pragma once
// The walk over a form's components: harvest reads the designed captions into the
// language table, apply writes the table's texts back and switches the fonts to the
// default face. Only the owner's list of components is walked, in its order.

#include <string>
#include <string_view>

#include "LangUnit/te_language.h"
#include "widgets/t_component.h"
#include "widgets/t_font.h"

namespace tolvarix {

// Labels with this tag or more are left alone by both modes.
inline constexpr int kUntranslatedTag = 10001;
// How much wider each translated label becomes, for the default face's wider letters.
inline constexpr int kLabelWidening = 6;
inline constexpr std::string_view kDefaultFontName = "MS Sans Serif";

void ScanForm(TeLanguage& language, TComponent& root, bool harvest);

// Registers `text` under the component's key unless it is blank.
void AddComponentText(TeLanguage& language, const TComponent* owner, const TComponent& component,
                      std::string_view text);
// The owner's name, "." and the component's name.
std::string ComponentKey(const TComponent* owner, const TComponent& component);
// Face "MS Sans Serif" in the default character set; size, colour and style kept.
void SetDefaultFont(TFont& font);

}  // namespace tolvarix
