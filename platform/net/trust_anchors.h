#pragma once
// The certificates a client trusts: the system store, plus an optional extra anchor in PEM.
#include <string>

namespace drn {

// How to hand the trust to curl. All empty: curl's own default store applies.
struct TrustAnchors {
  // Preferred: the extra anchor as the CA file and the system's hashed certificate directory,
  // which OpenSSL consults lazily. curl caches the store built from a CA file, so a new connection
  // costs no bundle parsing.
  std::string caFile;
  std::string caPath;
  // Otherwise: the system bundle and the extra anchor joined, parsed again for every connection.
  std::string pemBlob;
  std::string errorMessage;  // the extra anchor could not be read
};

TrustAnchors loadTrustAnchors(const std::string& extraCaFile);

// Empty when `caFile` can be read and holds one or more PEM certificates, each of which parses;
// otherwise what is wrong with it.
std::string trustAnchorProblem(const std::string& caFile);

}  // namespace drn
