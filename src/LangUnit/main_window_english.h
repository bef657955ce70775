#pragma once
// The main window's default texts in English, as the shipped translation file
// (translations/en) words them: the texts of a run whose language is English.

#include <array>

#include "LangUnit/default_texts.h"

namespace tolvarix {

inline constexpr std::array<DefaultText, 18> kMainWindowEnglish{{
    {"DisCap", "Dis&connect"},
    {"ConCap", "&Connect"},
    {"ConnErr", "Connection failed!"},
    {"Unit", " file(s)"},
    {"TextFile", "Text files"},
    {"SaveErr", "An error occurred while saving!"},
    {"FileExist", "The file [%s] already exists. Overwrite it?"},
    {"BefDel", "Really delete?"},
    {"BefDelAll", "Really delete all (%d) messages of this account from the mail server?"},
    {"BefExit", "Do you really want to exit?"},
    {"OtAddrNull", "The exclusion file is empty, please enter it!"},
    {"SAddrNull", "The source list is empty!"},
    {"OAddrNull", "The output address is empty!"},
    {"Fisn1", "Done! Addresses written ["},
    {"Fisn2", "], addresses read ["},
    {"Fisn3", "]!"},
    {"Fisn4", "Done!"},
    {"Fisn5", "], exclusion addresses ["},
}};

}  // namespace tolvarix
