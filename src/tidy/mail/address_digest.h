#pragma once
// The digests of addresses that suppression lists are exchanged as: MD5, SHA-1 or
// SHA-256 (OpenSSL's libcrypto) of the address in the form senders hash, and a set of
// such digests read from their hex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace tolvarix {

enum class DigestAlgorithm : std::uint8_t { kMd5, kSha1, kSha256 };
inline constexpr size_t kDigestAlgorithms = 3;
inline constexpr size_t kLargestDigest = 32;

std::string_view DigestName(DigestAlgorithm algorithm);  // "md5", "sha1", "sha256"
std::optional<DigestAlgorithm> DigestByName(std::string_view name);
size_t DigestSize(DigestAlgorithm algorithm);  // bytes: 16, 20, 32

// What is hashed: the sender form (trimmed of 0x00-0x20 at both ends, lower-cased: a-z
// and, for other letters, ICU's default lower case, as UTF-8), or the entry exactly.
enum class HashForm : std::uint8_t { kSender, kExact };

// The bytes hashed for `entry`: a view of `entry` or of `buffer`.
std::string_view HashedForm(std::string_view entry, HashForm form, const CodePage& page,
                            std::string& buffer);

// Sets the digest library up on the calling thread. Call it before worker threads make
// their Digesters: a library that sets itself up on a worker leaves that thread's state
// behind.
void PrepareDigests();

// One digest context per thread: contexts are not shared.
class Digester {
 public:
  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  // The digest of `bytes` into `out` (DigestSize bytes).
  void Digest(DigestAlgorithm algorithm, std::string_view bytes, unsigned char* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hex of a digest.
std::string HexOf(const unsigned char* digest, size_t size);

// The digests of hashed suppression lists, by algorithm, each sorted for bisection.
class DigestSet {
 public:
  // Takes one line's hex (32, 40 or 64 digits, either case, blanks around allowed);
  // false when it is not one.
  bool Add(std::string_view line);
  // Sorts; called once every line is in.
  void Seal();

  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  bool Has(DigestAlgorithm algorithm) const;
  bool Holds(DigestAlgorithm algorithm, const unsigned char* digest) const;

 private:
  // Sorted digests and, since digests are evenly spread, an index by their first bits:
  // a look-up reads one slot of it and a digest or two, not a bisection of the whole.
  template <size_t N>
  struct Table {
    std::vector<std::array<unsigned char, N>> digests;
    std::vector<std::uint32_t> starts;  // by prefix: where its digests begin
    unsigned bits = 0;
    void Seal();
    bool Holds(const unsigned char* digest) const;
  };
  Table<16> md5_;
  Table<20> sha1_;
  Table<32> sha256_;
  size_t size_ = 0;
};

}  // namespace tolvarix
