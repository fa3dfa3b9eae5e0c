#pragma once
// The certificates a client trusts: the system store, plus an optional extra anchor in PEM.
#include <string>

namespace drn {

struct TrustAnchors {
  // Empty when no extra anchor is given: curl's own default store applies then.
  std::string pemBlob;
  std::string errorMessage;  // the extra anchor could not be read
};

// Reads the system bundle and `extraCaFile` once and joins them into one PEM blob.
TrustAnchors loadTrustAnchors(const std::string& extraCaFile);

}  // namespace drn
