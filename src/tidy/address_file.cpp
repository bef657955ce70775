#include "address_file.h"

#include <cstring>

namespace tolvarix {
namespace {

// Calls line(begin, size) for each line of text[0, n).
template <class Line>
void ForEachLine(const char* text, size_t n, Line line) {
  const void* nul = std::memchr(text, '\0', n);
  if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - text);
  const char* p = text;
  const char* const end = text + n;
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    // Lone CRs before the next LF end lines too; a CR right before it makes CR LF.
    bool crlf = false;
    while (const char* cr =
               static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)))) {
      line(p, static_cast<size_t>(cr - p));
      p = cr + 1;
      if (p == lf) {
        crlf = true;
        break;
      }
    }
    if (!crlf && p < stop) {
      line(p, static_cast<size_t>(stop - p));
    } else if (!crlf && lf) {
      line(p, 0);  // an empty line right before the LF
    }
    if (!lf) return;
    p = lf + 1;
  }
}

size_t BomLength(const char* data, size_t n, bool skipUtf8Bom) {
  return skipUtf8Bom && n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

}  // namespace

void LoadAddressText(AddressList& list, ByteBuffer text, bool skipUtf8Bom) {
  list.Clear();
  if (!text.data || text.size == 0) return;
  std::shared_ptr<const char[]> block(text.data.release(), std::default_delete<const char[]>());
  const char* data = block.get();
  size_t skip = BomLength(data, text.size, skipUtf8Bom);
  // Most addresses are short: reserve by a typical line length to avoid regrowth.
  list.Reserve(text.size / 24 + 1);
  ForEachLine(data + skip, text.size - skip,
              [&](const char* p, size_t len) { list.AppendView(p, len); });
  list.AdoptBlock(std::move(block));
}

void LoadAddressText(AddressList& list, std::string_view text, bool skipUtf8Bom) {
  ByteBuffer copy;
  copy.size = text.size();
  copy.data = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.data.get(), text.data(), text.size());
  LoadAddressText(list, std::move(copy), skipUtf8Bom);
}

ReadStatus ReadAddressFile(const std::string& path, AddressList& list, bool skipUtf8Bom) {
  list.Clear();
  ByteBuffer buffer;
  ReadStatus status = ReadWholeFile(path, buffer);
  if (status == ReadStatus::kOk) LoadAddressText(list, std::move(buffer), skipUtf8Bom);
  return status;
}

std::string AddressText(const AddressList& list) {
  std::string text;
  text.reserve(list.TextSize());
  for (const auto& e : list.Entries()) {
    text.append(e.data, e.size);
    text.append("\r\n", 2);
  }
  return text;
}

bool WriteAddressFile(const AddressList& list, const std::string& path, std::string* error) {
  SafeFileWriter writer;
  bool ok = writer.Open(path);
  // Built and written in chunks so the whole text never sits in memory twice.
  constexpr size_t kChunk = size_t{4} << 20;
  std::string chunk;
  chunk.reserve(kChunk + 4096);
  auto entries = list.Entries();
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    chunk.append(entries[i].data, entries[i].size);
    chunk.append("\r\n", 2);
    if (chunk.size() >= kChunk) {
      ok = writer.Write(chunk);
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = writer.Write(chunk);
  if (ok) ok = writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

}  // namespace tolvarix
