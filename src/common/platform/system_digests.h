#pragma once
// Message digests by the system's own cryptography, for a build that carries no OpenSSL:
// CNG (bcrypt.dll) on Windows. Only the Windows build has an implementation.

#include <cstddef>
#include <memory>
#include <string_view>

namespace tolvarix::platform {

enum class SystemDigestKind { kMd5, kSha1, kSha256 };

// One set of opened algorithms; not shared between threads.
class SystemDigests {
 public:
  SystemDigests();
  ~SystemDigests();
  SystemDigests(const SystemDigests&) = delete;
  SystemDigests& operator=(const SystemDigests&) = delete;

  // The digest of `bytes` into `out` (`size` bytes); false when the system cannot make it.
  bool Digest(SystemDigestKind kind, std::string_view bytes, unsigned char* out, size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvarix::platform
