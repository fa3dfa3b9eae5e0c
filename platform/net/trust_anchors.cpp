#include "platform/net/trust_anchors.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace drn {
namespace {

bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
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

}  // namespace

TrustAnchors loadTrustAnchors(const std::string& extraCaFile) {
  TrustAnchors anchors;
  if (extraCaFile.empty()) return anchors;
  std::string extra;
  if (!readWhole(extraCaFile, extra) ||
      extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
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
  readWhole(builtInTrust(CURLINFO_CAINFO, "/etc/ssl/certs/ca-certificates.crt"), system);
  if (!system.empty() && system.back() != '\n') system += '\n';
  anchors.pemBlob = system + extra;
  if (anchors.pemBlob.back() != '\n') anchors.pemBlob += '\n';
  return anchors;
}

}  // namespace drn
