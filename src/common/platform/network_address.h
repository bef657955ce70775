#pragma once
// Addresses of the network, as the system's own parser reads them.

#include <string>

namespace tolvarix::platform {

// True when `text` is an IPv6 address in its text form (inet_pton's rules).
bool IsIpv6Address(const std::string& text);

}  // namespace tolvarix::platform
