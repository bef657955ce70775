/*
 * Returns an empty name, leaving the choice to the environment.
 */
#include "common/platform/user_language.h"

namespace tolvarix::platform {

std::string UserLanguageName() { return {}; }

}  // namespace tolvarix::platform
