#pragma once
// The write of suffix appending, exposed for tests.

#include <string>
#include <string_view>

#include "common/temporary_files.h"
#include "tidy/address_list.h"
#include "tidy/frame_host.h"

namespace tolvarix {

// Writes `list` as an address file in which every entry is followed by `suffix`, exactly
// as given, before its CR LF. Yields before entries 0, 2000, 4000 ... Uses the safe
// write, listing its temporary file in `temporaries` (may be null): on failure `error`
// tells why and the previous file is untouched.
bool WriteWithSuffix(const AddressList& list, const std::string& path, std::string_view suffix,
                     TemporaryFiles* temporaries, FrameHost& host, std::string* error = nullptr);

}  // namespace tolvarix
