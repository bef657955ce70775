#pragma once
// The main window's default texts, registered in this order by its RegisterTexts and
// used by the command line, so both speak with the same words.

#include <array>
#include <string_view>

#include "LangUnit/text_language.h"
#include "common/code_page.h"

namespace tolvarix {

class TeLanguage;

struct DefaultText {
  std::string_view key;
  std::string_view text;  // UTF-8 in the sources; converted to the code page when registered
};

inline constexpr std::array<DefaultText, 18> kMainWindowTexts{{
    {"DisCap", "断开连接(&U)"},
    {"ConCap", "连接(&S)"},
    {"ConnErr", "连接失败！"},
    {"Unit", "个"},
    {"TextFile", "文本文件"},
    {"SaveErr", "保存时出错！"},
    {"FileExist", "文件[%s]已存在，确认要覆盖吗？"},
    {"BefDel", "确认要删除吗？"},
    {"BefDelAll", "确认要从邮件服务器上删除该账号的所有邮件(%d个)吗？"},
    {"BefExit", "确认要退出吗？"},
    {"OtAddrNull", "排除地址文件为空，请输入！"},
    {"SAddrNull", "源地址地址为空！"},
    {"OAddrNull", "输出地址为空！"},
    {"Fisn1", "整理完成！最后输出总个数["},
    {"Fisn2", "], 原总个数["},
    {"Fisn3", "]！"},
    {"Fisn4", "整理完成！"},
    {"Fisn5", "], 排除地址的个数["},
}};

// Registers the main window's default texts in `language`, in the code page `page`.
void RegisterMainWindowTexts(TeLanguage& language, const CodePage& page);
// The same texts in `wanted`: English as the shipped translation file words them
// (main_window_english.h), a key without an English text in its designed Chinese.
void RegisterMainWindowTexts(TeLanguage& language, const CodePage& page, TextLanguage wanted);

}  // namespace tolvarix
