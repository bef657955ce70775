# cpack -G DEB: two packages. tolvarix-cli holds the command line and needs ICU only, so a
# server installs it without Qt; tolvarix holds the window and needs tolvarix-cli of the
# same version. Library dependencies are found by dpkg-shlibdeps, not written here.

set(CPACK_PACKAGE_NAME tolvarix)
set(CPACK_PACKAGE_VENDOR "The Tolvarix developers")
set(CPACK_PACKAGE_CONTACT "${TOLVARIX_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both packages come from one source, which names the Debian changelog's entries.
set(CPACK_DEBIAN_PACKAGE_SOURCE tolvarix)

set(CPACK_COMPONENT_CLI_DISPLAY_NAME "tolvarix-cli")
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "The address-list operations for scripts and servers, without Qt")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tolvarix-cli)
# An extended description's lines, indented by one space in the control file, fit in
# 80 columns.
set(CPACK_DEBIAN_CLI_DESCRIPTION "tidy lists of e-mail addresses from the command line
tolvarix-cli groups by domain, sorts, merges, splits, dedupes, excludes,
deletes by keyword and appends a suffix to lists of e-mail addresses kept in
plain-text files, one address per line. It needs no graphical session.")

set(CPACK_COMPONENTS_ALL cli)
if(TOLVARIX_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
  set(CPACK_COMPONENT_GUI_DISPLAY_NAME "tolvarix")
  set(CPACK_COMPONENT_GUI_DEPENDS cli)
  set(CPACK_DEBIAN_GUI_PACKAGE_NAME tolvarix)
  set(CPACK_DEBIAN_GUI_PACKAGE_SECTION mail)
  # The exact version, so the window and the command line always speak alike; Qt's
  # own texts (buttons, file dialogs) in Chinese; and a CJK font, without which the
  # window's Chinese texts are boxes.
  set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS
      "tolvarix-cli (= ${PROJECT_VERSION}), qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming")
  set(CPACK_DEBIAN_GUI_DESCRIPTION "tidy lists of e-mail addresses in a window
Tolvarix opens one window in which lists of e-mail addresses kept in plain-text
files are grouped by domain, sorted, merged, split, deduplicated, filtered
against a second list, cleaned of keywords or given a suffix. Its texts are
Simplified Chinese; an English translation file is included.")
endif()

include(CPack)
