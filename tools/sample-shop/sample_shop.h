#pragma once
// The loopback HTTPS shop the demo, the tests and the benchmarks talk to. It serves the listing
// (behind the `Authorization` token), generated pictures, the two policy pages and, optionally, a
// fixture folder; faults can be switched on through this API or through POST /control.
//
// POST /control (with the token as `Authorization`, and a body, empty if need be) takes query
// parameters: reset=1; listing=ok|close|status|notjson|hang|override|bloated|drip|redirect (with
// status=<code> for "status", to=<address> for "redirect"; the request body is the override);
// listingDelay=<ms>; pictureDelay=<ms>; dripMs=<ms>; bloatedBytes=<n>;
// picture=<path or *> with pictureFault=ok|fail|truncate|notpicture|404|oversized|bloated|body|
// stall|drip|cut|noranges and count=<n> ("body": the request body is served instead of the
// picture); dripBytes=<n>; etagSalt=<n>.
//
// Pictures carry an ETag and a Last-Modified date and are served in part for a request with
// `Range: bytes=<first>-` (206, Content-Range), unless an `If-Range` names another validator, in
// which case the whole picture is sent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drn::shop {

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // as it arrived on the request line
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of header `name` (case-insensitive), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

struct SampleShopOptions {
  int port = 0;  // 0: an ephemeral port, reported by port()
  // With port 0: the port is remembered here and taken again by the next shop with the same
  // directory, unless something else listens on it by then (an ephemeral port then, remembered).
  std::string stateDir;
  std::string token;        // 64 lowercase hex characters; random when empty
  std::string caFile;       // where the authority's PEM goes; a private temporary file if empty
  std::string fixtureDir;   // listing.json and pictures under /fixture/<file>, when given
  int workerThreads = 512;  // one per concurrent connection: HTTP/1.1 opens one per transfer
  // Called on a server thread for every request, before it is answered.
  std::function<void(const RecordedRequest&)> onRequest;
};

enum class ListingFault {
  None,
  CloseConnection,  // the connection is dropped without an answer
  HttpStatus,       // answers listingStatus with an HTML body
  NotJson,          // 200 with a body that is not JSON
  Hang,             // never answers, until the shop stops
  Bloated,          // 200 with a chunked body of setBloatedBodyBytes() bytes (JSON once whole)
  Drip,             // 200 with a chunked body of 8 bytes every setDripIntervalMs(), never ending
  Redirect,         // 302 to the address of setListingRedirect()
};

enum class PictureFault {
  None,
  FailFirst,   // the first `count` requests of the path lose their connection
  Truncated,   // Content-Length of the whole picture, half of it sent, then the connection closes
  NotPicture,  // 200 with an HTML body
  NotFound,    // 404
  Oversized,   // a PNG whose header claims 100000 x 100000 pixels
  Bloated,     // the first `count` requests: the picture, then zeros up to setBloatedBodyBytes()
  Body,        // 200 with the bytes given to setPictureBody
  Stall,       // the first `count` requests are never answered, until the shop stops
  Drip,        // the picture (or the range asked for), setDripBytes() every setDripIntervalMs()
  CutShort,    // the first `count` requests: half of what was asked for, then the connection drops
  NoRanges,    // no Accept-Ranges, no validators, and a Range header is ignored (200, whole)
};

// Every picture path at once, in setPictureFault.
inline constexpr const char* kAllPictures = "*";

class SampleShop {
 public:
  // Generates the certificate, binds 127.0.0.1 and starts serving. Throws std::runtime_error
  // when it cannot.
  explicit SampleShop(SampleShopOptions options = {});
  ~SampleShop();
  SampleShop(const SampleShop&) = delete;
  SampleShop& operator=(const SampleShop&) = delete;

  int port() const;
  std::string origin() const;  // "https://127.0.0.1:<port>"
  const std::string& caFile() const;
  const std::string& token() const;
  // The address the app requests: origin + "/api/shop/?lang={{lang}}".
  std::string listingUrl() const;
  int itemCount() const;  // of the sample listing

  // What the shop serves, byte for byte, for item n (from 1) and "background" / "featured" /
  // "icon"; empty for an unknown picture.
  std::string pictureBody(int item, const std::string& which);
  std::string listingBody() const;

  void setListingFault(ListingFault fault, int status = 500);
  // Served instead of the listing (with 200) until cleared with nullopt; "{{origin}}" inside it
  // becomes the origin.
  void setListingOverride(std::optional<std::string> body);
  void setListingDelayMs(int ms);
  void setPictureDelayMs(int ms);
  // Size of a Bloated body, listing or picture; 0 (the default): it never ends.
  void setBloatedBodyBytes(int64_t bytes);
  void setDripIntervalMs(int ms);  // 25000 unless set
  void setDripBytes(int bytes);    // 8 unless set; a dripping picture's bytes at each interval
  // Every picture body (a replacement set with setPictureBody included) is sent but its last
  // `bytes`, which wait until releaseHeldTails() is called or the shop stops; 0 (the default)
  // holds nothing.
  void setHeldTailBytes(int64_t bytes);
  void releaseHeldTails();
  // Changes every picture's ETag and Last-Modified, as a new version of each would.
  void setValidatorSalt(int salt);
  void setListingRedirect(const std::string& address);
  // No picture is answered until `count` requests (of any kind) have arrived; a picture request
  // still waiting after 20 s has its connection dropped.
  void holdPicturesUntilRequests(int count);
  // `path` such as "/images/3/background.png", or kAllPictures. `count` is for FailFirst.
  void setPictureFault(const std::string& path, PictureFault fault, int count = 1);
  // `bytes` are served with 200 for `path` (or kAllPictures) instead of its picture, until the
  // faults are cleared.
  void setPictureBody(const std::string& path, std::string bytes);
  void clearFaults();

  std::vector<RecordedRequest> requests() const;
  int requestCount(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn::shop
