#pragma once
// The shop's own TLS identity, made fresh at every start: a certificate authority and a leaf
// for 127.0.0.1 and localhost signed by it. Clients trust the authority's PEM as an extra anchor.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace drn::shop {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct ServerIdentity {
  std::unique_ptr<X509, X509Free> leaf;
  std::unique_ptr<EVP_PKEY, KeyFree> leafKey;
  std::string caPem;
};

// Throws std::runtime_error when OpenSSL fails.
ServerIdentity makeServerIdentity();

}  // namespace drn::shop
