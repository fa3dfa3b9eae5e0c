/*
 * Builds a two-level TLS chain in memory: a self-signed authority, then a leaf for the loopback
 * address signed with the authority's key. makeCert returns a certificate without issuer,
 * extensions or signature; makeServerIdentity adds these and signs last, because the signature
 * covers all that came before. The authority's key is freed on return, so it signs no further
 * leaf.
 */
#include "tools/sample-shop/certificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace drn::shop {
namespace {

constexpr long kValiditySeconds = 30L * 24 * 3600;

// Takes one error off OpenSSL's queue for this thread and puts its text into the exception.
void check(bool ok, const char* what) {
  if (ok) return;
  char detail[256] = {};
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  throw std::runtime_error(std::string("certificate: ") + what + ": " + detail);
}

std::unique_ptr<EVP_PKEY, KeyFree> makeKey() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context lets OpenSSL derive values: "hash" reads the subject's public key and "keyid:always"
// the issuer's key identifier, so both must already be in place.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, X509Free> makeCert(const char* commonName, EVP_PKEY* key) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  check(cert != nullptr, "allocation");
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  serial[0] &= 0x7f;  // positive
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Starts an hour in the past, so a client whose clock runs slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Drenlowe sample shop"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

}  // namespace

ServerIdentity makeServerIdentity() {
  auto caKey = makeKey();
  auto ca = makeCert("Drenlowe sample shop CA", caKey.get());
  // Issuer and subject are the same name, which makes this the root of the chain.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the authority");

  ServerIdentity identity;
  identity.leafKey = makeKey();
  identity.leaf = makeCert("127.0.0.1", identity.leafKey.get());
  X509* leaf = identity.leaf.get();
  X509_set_issuer_name(leaf, X509_get_subject_name(ca.get()));
  addExtension(leaf, ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(leaf, ca.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(leaf, ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(leaf, ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(leaf, ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(leaf, caKey.get(), EVP_sha256()) > 0, "signing the leaf");

  BIO* pem = BIO_new(BIO_s_mem());
  check(pem && PEM_write_bio_X509(pem, ca.get()) == 1, "writing the authority");
  char* data = nullptr;
  long size = BIO_get_mem_data(pem, &data);
  // Copies the text out, since data points into memory that BIO_free releases.
  identity.caPem.assign(data, static_cast<size_t>(size));
  BIO_free(pem);
  return identity;
}

}  // namespace drn::shop
