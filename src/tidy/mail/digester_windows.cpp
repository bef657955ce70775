// The digests by Windows' own cryptography (CNG, bcrypt.dll): no OpenSSL to carry along.

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "tidy/mail/address_digest.h"

namespace tolvarix {

struct Digester::State {
  // The algorithms are opened once; each digest takes a hash object of its own.
  std::array<BCRYPT_ALG_HANDLE, kDigestAlgorithms> kinds{};
  ~State() {
    for (BCRYPT_ALG_HANDLE kind : kinds) {
      if (kind) BCryptCloseAlgorithmProvider(kind, 0);
    }
  }
};

Digester::Digester() : state_(std::make_unique<State>()) {
  const wchar_t* names[] = {BCRYPT_MD5_ALGORITHM, BCRYPT_SHA1_ALGORITHM, BCRYPT_SHA256_ALGORITHM};
  for (size_t k = 0; k < kDigestAlgorithms; ++k) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->kinds[k], names[k], nullptr, 0))) {
      state_->kinds[k] = nullptr;
    }
  }
}

Digester::~Digester() = default;

void Digester::Digest(DigestAlgorithm algorithm, std::string_view bytes, unsigned char* out) {
  BCRYPT_ALG_HANDLE kind = state_->kinds[static_cast<size_t>(algorithm)];
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The system keeps the hash object's memory when none is given.
  bool ok = kind && BCRYPT_SUCCESS(BCryptCreateHash(kind, &hash, nullptr, 0, nullptr, 0, 0));
  // One call takes at most 4 GiB - 1.
  for (std::string_view rest = bytes; ok && !rest.empty();) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(rest.size(), 0xFFFFFFFFu));
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())), piece, 0));
    rest.remove_prefix(piece);
  }
  ok = ok &&
       BCRYPT_SUCCESS(BCryptFinishHash(hash, out, static_cast<ULONG>(DigestSize(algorithm)), 0));
  if (hash) BCryptDestroyHash(hash);
  if (!ok) {
    throw std::runtime_error("bcrypt could not compute " + std::string(DigestName(algorithm)));
  }
}

}  // namespace tolvarix
