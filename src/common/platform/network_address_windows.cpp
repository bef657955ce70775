/*
 * Lets InetPtonA judge the text: 1 means valid, anything else is refused.
 */
#include "common/platform/network_address.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tolvarix::platform {

bool IsIpv6Address(const std::string& text) {
  IN6_ADDR address;
  return ::InetPtonA(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace tolvarix::platform
