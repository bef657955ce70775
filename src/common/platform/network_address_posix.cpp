/*
 * Lets inet_pton judge the text; the parsed address itself is dropped.
 */
#include "common/platform/network_address.h"

#include <arpa/inet.h>

namespace tolvarix::platform {

bool IsIpv6Address(const std::string& text) {
  in6_addr address;
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace tolvarix::platform
