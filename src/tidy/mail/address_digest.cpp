/*
 * Brings an address into the form that gets hashed, writes digests as hex, and tells whether a
 * digest is in a set loaded from hex lines. The set passes through three stages: Add parses lines
 * into one table per digest length, Seal sorts the tables and builds their prefix indexes, and
 * Holds reads those indexes. Seal must run after the last Add and before the first Holds, which
 * relies on the order and offsets it leaves.
 */
#include "tidy/mail/address_digest.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "common/byte_scan.h"
#include "common/platform/unicode_text.h"
#include "common/text_helpers.h"

namespace tolvarix {

std::string_view DigestName(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return "md5";
    case DigestAlgorithm::kSha1:
      return "sha1";
    case DigestAlgorithm::kSha256:
      return "sha256";
  }
  return "md5";
}

std::optional<DigestAlgorithm> DigestByName(std::string_view name) {
  for (const DigestAlgorithm a :
       {DigestAlgorithm::kMd5, DigestAlgorithm::kSha1, DigestAlgorithm::kSha256}) {
    if (DigestName(a) == name) return a;
  }
  return std::nullopt;
}

size_t DigestSize(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return 16;
    case DigestAlgorithm::kSha1:
      return 20;
    case DigestAlgorithm::kSha256:
      return 32;
  }
  return 16;
}

std::string_view HashedForm(std::string_view entry, HashForm form, const CodePage& page,
                            std::string& buffer) {
  if (form == HashForm::kExact) return entry;
  const std::string_view trimmed = Trim(entry);
  if (IsAscii(trimmed)) {
    bool upper = false;
    for (const char c : trimmed) upper = upper || (c >= 'A' && c <= 'Z');
    // Already in the wanted form: the result is a view into `entry`, and `buffer` is left
    // untouched.
    if (!upper) return trimmed;
    buffer.assign(trimmed);
    for (char& c : buffer) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return buffer;
  }
  // Senders hash UTF-8; an entry the page cannot decode keeps its bytes, a-z lowered.
  const std::string utf8 = page.IsUtf8() ? std::string(trimmed) : page.ToUtf8(trimmed);
  // U+FFFD after conversion marks bytes the page could not decode. A UTF-8 page skips that test,
  // since the character may really stand in the entry.
  if ((!page.IsUtf8() && utf8.find("\xEF\xBF\xBD") != std::string::npos) ||
      !LowerCaseUtf8(utf8, buffer)) {
    buffer.assign(trimmed);
    for (char& c : buffer) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
  }
  return buffer;
}

std::string HexOf(const unsigned char* digest, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// N comes from the table's own array type. `hex` must hold 2 * N characters, which the length
// switch in Add ensures; a bad digit returns before the table is changed.
template <class Table, size_t N = std::tuple_size_v<typename decltype(Table::digests)::value_type>>
bool Parse(std::string_view hex, Table& into) {
  std::array<unsigned char, N> digest{};
  for (size_t i = 0; i < N; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  into.digests.push_back(digest);
  return true;
}

// The first 24 bits of a digest.
std::uint32_t Prefix(const unsigned char* digest) {
  // The first byte goes highest, so prefixes rise in the same order as the sorted digests.
  return std::uint32_t{digest[0]} << 16 | std::uint32_t{digest[1]} << 8 | digest[2];
}

}  // namespace

bool DigestSet::Add(std::string_view line) {
  const std::string_view hex = Trim(line);
  bool ok = false;
  switch (hex.size()) {
    case 32:
      ok = Parse(hex, md5_);
      break;
    case 40:
      ok = Parse(hex, sha1_);
      break;
    case 64:
      ok = Parse(hex, sha256_);
      break;
    default:
      break;
  }
  size_ += ok ? 1 : 0;
  return ok;
}

template <size_t N>
void DigestSet::Table<N>::Seal() {
  std::sort(digests.begin(), digests.end());
  digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
  // The smallest width from 1 to 24 bits that gives at least one slot per digest, up to the cap:
  // 1000 digests take 10 bits, 1024 slots.
  bits = 1;
  while (bits < 24 && (size_t{1} << bits) < digests.size()) ++bits;
  starts.assign((size_t{1} << bits) + 1, 0);
  // Counting one slot ahead lets the running sum yield start offsets. Three digests in slots 0, 2
  // and 2 of four count as 0,1,0,2,0 and sum to 0,1,1,3,3: slot 2 spans indexes 1 to 2, slot 1 is
  // empty.
  for (const auto& d : digests) ++starts[(Prefix(d.data()) >> (24 - bits)) + 1];
  for (size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
}

template <size_t N>
bool DigestSet::Table<N>::Holds(const unsigned char* digest) const {
  // Answers before `starts` is read, which has no entries if Seal has not run.
  if (digests.empty()) return false;
  const std::uint32_t p = Prefix(digest) >> (24 - bits);
  for (std::uint32_t i = starts[p]; i < starts[p + 1]; ++i) {
    if (std::memcmp(digests[i].data(), digest, N) == 0) return true;
  }
  return false;
}

void DigestSet::Seal() {
  md5_.Seal();
  sha1_.Seal();
  sha256_.Seal();
}

bool DigestSet::Has(DigestAlgorithm algorithm) const {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return !md5_.digests.empty();
    case DigestAlgorithm::kSha1:
      return !sha1_.digests.empty();
    case DigestAlgorithm::kSha256:
      return !sha256_.digests.empty();
  }
  return false;
}

bool DigestSet::Holds(DigestAlgorithm algorithm, const unsigned char* digest) const {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return md5_.Holds(digest);
    case DigestAlgorithm::kSha1:
      return sha1_.Holds(digest);
    case DigestAlgorithm::kSha256:
      return sha256_.Holds(digest);
  }
  return false;
}

}  // namespace tolvarix
