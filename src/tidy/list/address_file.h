#pragma once
// The address file format: one entry per line, read with CR LF, LF or CR line ends and
// ending at the first NUL; written with CR LF after every entry.

#include <string>
#include <string_view>

#include "common/file_reading.h"
#include "common/temporary_files.h"
#include "tidy/list/address_list.h"

namespace tolvarix {

// Replaces the content of `list` by the entries of `text`. The list keeps the buffer alive
// and its entries point into it. With `skipUtf8Bom` a leading EF BB BF is the file's
// signature, not part of the first entry. With `nulLine`, the line the first NUL stands in
// (from 1), or 0 when the text holds none.
void LoadAddressText(AddressList& list, ByteBuffer text, bool skipUtf8Bom,
                     size_t* nulLine = nullptr);
// The same for text the caller keeps; the list copies it.
void LoadAddressText(AddressList& list, std::string_view text, bool skipUtf8Bom = false,
                     size_t* nulLine = nullptr);

// Reads an address file into `list` (emptied first; left empty when reading fails).
// `rules` say what besides a regular file may be read; `nulLine` as for LoadAddressText;
// `failed` as for ReadWholeFile.
ReadStatus ReadAddressFile(const std::string& path, AddressList& list, bool skipUtf8Bom,
                           const ReadRules& rules = {}, size_t* nulLine = nullptr,
                           FailedRead* failed = nullptr);

// Writes `list` to `path` with the safe write, every entry followed by CR LF, listing
// the temporary file in `temporaries` (may be null). On failure `error` tells why and
// the previous file at `path` is untouched.
bool WriteAddressFile(const AddressList& list, const std::string& path, TemporaryFiles* temporaries,
                      std::string* error = nullptr);

}  // namespace tolvarix
