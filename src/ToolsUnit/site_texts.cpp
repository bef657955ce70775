/*
 * Supplies the window's maker texts, putting the build's macros into fixed Chinese wording. The
 * functions keep no state, and those that return a string build it anew on each call. The site
 * address goes through SiteUrl, so the links and the about text agree.
 */
#include "ToolsUnit/site_texts.h"

// The build's values come from the CMake cache (src/ToolsUnit/CMakeLists.txt).
#if !defined(TOLVARIX_SITE_URL) || !defined(TOLVARIX_CREDIT_LINE) ||     \
    !defined(TOLVARIX_MAKER_NAME) || !defined(TOLVARIX_MAKER_CONTACT) || \
    !defined(TOLVARIX_OTHER_PROGRAMS)
#error "the site values of the build are missing"
#endif

namespace tolvarix {

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view SiteUrl() { return TOLVARIX_SITE_URL; }

std::string UpdatePageUrl() { return std::string(SiteUrl()) + "/update/main1.htm"; }

std::string_view CreditLine() { return TOLVARIX_CREDIT_LINE; }

std::string ForumLinkText() { return "点击进入论坛(" + std::string(SiteUrl()) + ")"; }

std::string OtherProgramsLinkText() {
  return "欢迎到我们的网站下载更多实用的小软件，\n点击这里访问：" + std::string(SiteUrl());
}

std::string AboutText() {
  std::string text = "使用许可协议：\n";
  // The macros must expand to string literals, because they are joined with their neighbours at
  // compile time.
  text += "    1.本软件是" TOLVARIX_MAKER_NAME "的作品，版权归" TOLVARIX_MAKER_NAME "所有。\n";
  text +=
      "    2.不得使用本软件进行非法的活动，如果进行非法的活动，使用者必须承担完全的法律刑事责任，"
      "与本工作室无关。\n";
  text += "    3.使用本软件要遵从中华人民共和国相关法规法则，遵从上网公德。\n";
  text += "    4.如果你不同意以上条款，请不要使用该软件，谢谢合作！\n";
  text += "\n";
  text += TOLVARIX_MAKER_CONTACT "\n";
  text += "欢迎使用我们的以下软件：\n";
  std::string_view programs = TOLVARIX_OTHER_PROGRAMS;
  int number = 0;
  // Takes one name per round up to the next '|'. Empty pieces use up no number: "A||B" gives "1.A"
  // and "2.B".
  while (!programs.empty()) {
    const size_t bar = programs.find('|');
    const std::string_view program = programs.substr(0, bar);
    if (!program.empty()) {
      text += "    " + std::to_string(++number) + "." + std::string(program) + "\n";
    }
    programs = bar == std::string_view::npos ? std::string_view() : programs.substr(bar + 1);
  }
  text += "主站下载：" + std::string(SiteUrl());
  return text;
}

std::string_view SlowWorkNotice() { return "注意：如果整理的地址较多，可能会较慢，请耐心等待！"; }

}  // namespace tolvarix
