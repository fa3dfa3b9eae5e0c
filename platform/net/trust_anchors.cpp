#include "platform/net/trust_anchors.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string_view>

#include "platform/files/file_io.h"

namespace drn {
namespace {

// An anchor is a certificate or a few; the system's whole bundle is a few hundred kilobytes.
constexpr size_t kMaxAnchorBytes = size_t(1) << 20;
constexpr size_t kMaxBundleBytes = size_t(16) << 20;

// Only a regular file within `maxBytes`: a FIFO named as the anchor is never waited on.
bool readWhole(const std::string& path, std::string& out, size_t maxBytes,
               std::string* why = nullptr) {
  auto read = readRegularFile(path, maxBytes);
  if (!read) {
    if (why) *why = read.message();
    return false;
  }
  out = std::move(*read);
  return true;
}

// The store this libcurl was built to trust (`info` CURLINFO_CAINFO or CURLINFO_CAPATH), so the
// extra anchor adds to it rather than replacing it.
std::string builtInTrust(CURLINFO info, const char* fallback) {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* value = nullptr;
    if (curl_easy_getinfo(probe, info, &value) == CURLE_OK && value) path = value;
    curl_easy_cleanup(probe);
  }
  return path.empty() ? fallback : path;
}

constexpr std::string_view kCertificateStart = "-----BEGIN CERTIFICATE-----";

size_t occurrences(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// How many certificates of `pem` parse, reading in order until the first that does not.
size_t parsedCertificates(const std::string& pem) {
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!in) return 0;
  size_t n = 0;
  while (X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
    X509_free(certificate);
    ++n;
  }
  ERR_clear_error();  // the end of the input reads as an error too
  BIO_free(in);
  return n;
}

std::string problemWith(const std::string& path, const std::string& pem) {
  const size_t declared = occurrences(pem, kCertificateStart);
  if (declared == 0) return path + " holds no PEM certificate";
  if (parsedCertificates(pem) != declared) return path + " holds a certificate that does not parse";
  return {};
}

}  // namespace

std::string trustAnchorProblem(const std::string& caFile) {
  std::string pem, why;
  if (!readWhole(caFile, pem, kMaxAnchorBytes, &why)) return "cannot read " + caFile + ": " + why;
  return problemWith(caFile, pem);
}

TrustAnchors loadTrustAnchors(const std::string& extraCaFile) {
  TrustAnchors anchors;
  if (extraCaFile.empty()) return anchors;
  std::string extra;
  if (!readWhole(extraCaFile, extra, kMaxAnchorBytes) || !problemWith(extraCaFile, extra).empty()) {
    anchors.errorMessage = "cannot read the trust anchor " + extraCaFile;
    return anchors;
  }
  std::error_code ignored;
  const std::string directory = builtInTrust(CURLINFO_CAPATH, "/etc/ssl/certs");
  if (std::filesystem::is_directory(directory, ignored)) {
    anchors.caFile = extraCaFile;
    anchors.caPath = directory;
    return anchors;
  }
  // A machine without a bundle trusts the extra anchor only.
  std::string system;
  readWhole(builtInTrust(CURLINFO_CAINFO, "/etc/ssl/certs/ca-certificates.crt"), system,
            kMaxBundleBytes);
  if (!system.empty() && system.back() != '\n') system += '\n';
  anchors.pemBlob = system + extra;
  if (anchors.pemBlob.back() != '\n') anchors.pemBlob += '\n';
  return anchors;
}

}  // namespace drn
