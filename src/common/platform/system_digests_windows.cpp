#include "common/platform/system_digests.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <array>

namespace tolvarix::platform {

struct SystemDigests::Impl {
  // The algorithms are opened once; each digest takes a hash object of its own.
  std::array<BCRYPT_ALG_HANDLE, 3> kinds{};
  ~Impl() {
    for (BCRYPT_ALG_HANDLE kind : kinds) {
      if (kind) BCryptCloseAlgorithmProvider(kind, 0);
    }
  }
};

SystemDigests::SystemDigests() : impl_(std::make_unique<Impl>()) {
  const wchar_t* names[] = {BCRYPT_MD5_ALGORITHM, BCRYPT_SHA1_ALGORITHM, BCRYPT_SHA256_ALGORITHM};
  for (size_t k = 0; k < impl_->kinds.size(); ++k) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&impl_->kinds[k], names[k], nullptr, 0))) {
      impl_->kinds[k] = nullptr;
    }
  }
}

SystemDigests::~SystemDigests() = default;

bool SystemDigests::Digest(SystemDigestKind kind, std::string_view bytes, unsigned char* out,
                           size_t size) {
  BCRYPT_ALG_HANDLE algorithm = impl_->kinds[static_cast<size_t>(kind)];
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The system keeps the hash object's memory when none is given.
  bool ok =
      algorithm && BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  // One call takes at most 4 GiB - 1.
  for (std::string_view rest = bytes; ok && !rest.empty();) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(rest.size(), 0xFFFFFFFFu));
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())), piece, 0));
    rest.remove_prefix(piece);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, out, static_cast<ULONG>(size), 0));
  if (hash) BCryptDestroyHash(hash);
  return ok;
}

}  // namespace tolvarix::platform
