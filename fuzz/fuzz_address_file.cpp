// The address file reader: no entry holds CR, LF or NUL, nothing after a NUL is read,
// and the written form reads back to the same entries.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tidy/list/address_file.h"

using namespace tolvarix;

namespace {

std::vector<std::string> Entries(const AddressList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

// The file form the writer gives: every entry followed by CR LF.
std::string WrittenForm(const AddressList& list) {
  std::string text;
  for (size_t i = 0; i < list.Count(); ++i) text.append(list[i]).append("\r\n");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const bool skipBom = selector & 1;

  AddressList list;
  LoadAddressText(list, text, skipBom);
  size_t bytes = 0;
  for (size_t i = 0; i < list.Count(); ++i) {
    std::string_view e = list[i];
    FUZZ_CHECK(e.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    bytes += e.size();
  }
  // Entries are the text before the first NUL, less line ends (and the signature).
  size_t visible = text.find('\0');
  if (visible == std::string_view::npos) visible = text.size();
  FUZZ_CHECK(bytes <= visible);
  FUZZ_CHECK(list.Count() <= visible);

  // The buffer overload gives the same entries as the view overload.
  ByteBuffer buffer;
  buffer.size = text.size();
  buffer.data = std::make_unique<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(buffer.data.get(), text.data(), text.size());
  AddressList fromBuffer;
  LoadAddressText(fromBuffer, std::move(buffer), skipBom);
  const std::vector<std::string> entries = Entries(list);
  FUZZ_CHECK(Entries(fromBuffer) == entries);

  // Written and read again: the same entries, and the text is stable from then on.
  std::string written = WrittenForm(list);
  AddressList again;
  LoadAddressText(again, written, false);
  FUZZ_CHECK(Entries(again) == entries);
  FUZZ_CHECK(WrittenForm(again) == written);
  return 0;
}
