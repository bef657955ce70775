/*
 * Gives a path its fixed extension by string search alone, without touching the disk.
 */
#include "ToolsUnit/output_path_rule.h"

namespace tolvarix {

std::string ForceTxtExtension(std::string_view path) {
  const size_t separator = path.find_last_of("\\:/");
  const size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const size_t dot = path.rfind('.');
  // In "/a.b/list" the dot at 2 lies before nameStart 5, so nothing is cut.
  const size_t stemEnd = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
  std::string out(path.substr(0, stemEnd));
  out += ".txt";
  return out;
}

}  // namespace tolvarix
