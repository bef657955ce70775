#pragma once
// The maker's addresses and the texts built from them: the about page, the link labels
// and the status bar's credit line. The values come from the build (CMake cache
// TOLVARIX_SITE_URL, TOLVARIX_CREDIT_LINE, TOLVARIX_MAKER_NAME, TOLVARIX_MAKER_CONTACT,
// TOLVARIX_OTHER_PROGRAMS). All texts are UTF-8.

#include <string>
#include <string_view>

namespace tolvarix {

// The maker's home page, opened by the link labels.
std::string_view SiteUrl();
// The page the update page shows: the site address followed by "/update/main1.htm".
std::string UpdatePageUrl();
// The first panel of the status bar.
std::string_view CreditLine();

// eLabel3: "点击进入论坛(" + site + ")".
std::string ForumLinkText();
// Label26: two lines inviting the user to the maker's other programs.
std::string OtherProgramsLinkText();
// Label44: terms of use, contact line, the maker's other programs and the main site.
std::string AboutText();
// Label15.
std::string_view SlowWorkNotice();

}  // namespace tolvarix
