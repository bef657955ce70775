// The digests by Windows' own cryptography (CNG, through the platform layer): no OpenSSL to
// carry along.

#include <stdexcept>
#include <string>

#include "common/platform/system_digests.h"
#include "tidy/mail/address_digest.h"

namespace tolvarix {

struct Digester::State {
  platform::SystemDigests digests;
};

// CNG needs no setting up of its own.
void PrepareDigests() {}

Digester::Digester() : state_(std::make_unique<State>()) {}

Digester::~Digester() = default;

void Digester::Digest(DigestAlgorithm algorithm, std::string_view bytes, unsigned char* out) {
  const auto kind = static_cast<platform::SystemDigestKind>(static_cast<int>(algorithm));
  if (!state_->digests.Digest(kind, bytes, out, DigestSize(algorithm))) {
    throw std::runtime_error("bcrypt could not compute " + std::string(DigestName(algorithm)));
  }
}

}  // namespace tolvarix
