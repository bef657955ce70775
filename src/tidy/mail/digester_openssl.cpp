// The digests by OpenSSL's libcrypto.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>
#include <string>

#include "tidy/mail/address_digest.h"

namespace tolvarix {

struct Digester::State {
  EVP_MD_CTX* context = nullptr;
  std::array<EVP_MD*, kDigestAlgorithms> kinds{};
  // Freeing null does nothing in libcrypto, so a State without a context or lacking an algorithm
  // is released the same way.
  ~State() {
    EVP_MD_CTX_free(context);
    for (EVP_MD* md : kinds) EVP_MD_free(md);
  }
};

void PrepareDigests() {
  if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) != 1) {
    throw std::runtime_error("libcrypto could not be initialised");
  }
}

Digester::Digester() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  // Fetched once: the implicit fetch of EVP_md5() costs a lookup on every digest.
  const char* names[] = {"MD5", "SHA1", "SHA256"};
  // Digest indexes kinds by the DigestAlgorithm value, so the names must keep that order. A failed
  // fetch leaves null here and throws only when that algorithm is used.
  for (size_t k = 0; k < kDigestAlgorithms; ++k) {
    state_->kinds[k] = EVP_MD_fetch(nullptr, names[k], nullptr);
  }
  if (!state_->context) throw std::bad_alloc();
}

Digester::~Digester() = default;

// The one context is started afresh by each init, so threads must not share a Digester at once.
// `out` needs room for the whole digest, 32 bytes for SHA256.
void Digester::Digest(DigestAlgorithm algorithm, std::string_view bytes, unsigned char* out) {
  EVP_MD* md = state_->kinds[static_cast<size_t>(algorithm)];
  unsigned int size = 0;
  if (!md || EVP_DigestInit_ex2(state_->context, md, nullptr) != 1 ||
      EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(state_->context, out, &size) != 1) {
    throw std::runtime_error("libcrypto could not compute " + std::string(DigestName(algorithm)));
  }
}

}  // namespace tolvarix
