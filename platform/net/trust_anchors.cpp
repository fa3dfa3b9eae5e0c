#include "platform/net/trust_anchors.h"

#include <curl/curl.h>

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

// The bundle this libcurl was built to trust, so the extra anchor adds to it rather than
// replacing it.
std::string systemBundlePath() {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* cainfo = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &cainfo) == CURLE_OK && cainfo) path = cainfo;
    curl_easy_cleanup(probe);
  }
  if (path.empty()) path = "/etc/ssl/certs/ca-certificates.crt";
  return path;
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
  std::string system;
  readWhole(systemBundlePath(), system);  // a machine without a bundle trusts the extra one only
  if (!system.empty() && system.back() != '\n') system += '\n';
  anchors.pemBlob = system + extra;
  if (anchors.pemBlob.back() != '\n') anchors.pemBlob += '\n';
  return anchors;
}

}  // namespace drn
