#pragma once
// What lets a download that broke off go on from what it stored: the part kept on disk, the
// validators the server gave for it, and the headers of a response that say whether the server
// will send the rest of the same body (HTTP range requests, RFC 9110 section 14).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace drn {

class StreamingCheck;

// The headers of one response that a resume needs; a new status line starts them afresh.
struct RangeHeaders {
  std::string etag;
  std::string lastModified;
  std::string acceptRanges;
  std::string contentRange;
  std::optional<int64_t> contentLength;

  // Takes one header line as curl hands it over (with its line end).
  void take(std::string_view line);
  // The validator an If-Range may carry: a strong ETag, else the Last-Modified date; empty when
  // the server gave neither.
  std::string validator() const;
};

struct ContentRange {
  int64_t first = 0, last = 0, total = 0;
};
// "bytes <first>-<last>/<total>", nullopt for any other form.
std::optional<ContentRange> parseContentRange(std::string_view value);

// A broken-off download's stored bytes, and what the server said of the whole body.
struct StoredPart {
  std::string url;
  std::string path;  // the temporary file, beside the target
  int64_t size = 0;
  std::string validator;
  int64_t total = 0;  // of the whole body
  // The check that has read (or is reading) the stored bytes, to go on with the rest; none when
  // the download had none.
  std::shared_ptr<StreamingCheck> check;
};

// The part a response of `headers` (status `status`) leaves worth keeping once `size` bytes of
// its body are stored from `offset` on: the server named the whole size, gave a validator and
// did not refuse ranges. Nullopt otherwise.
std::optional<StoredPart> resumablePart(const RangeHeaders& headers, long status, int64_t offset,
                                        int64_t size);

// The parts kept for later, at most kMostParts, one per target path. Thread-safe; the files of
// parts never taken back are removed with it.
class StoredParts {
 public:
  static constexpr size_t kMostParts = 64;
  StoredParts() = default;
  StoredParts(const StoredParts&) = delete;
  StoredParts& operator=(const StoredParts&) = delete;
  ~StoredParts();

  // Keeps `part` for `target`, replacing (and removing) any earlier one.
  void put(const std::string& target, StoredPart part);
  // Takes the part kept for `target` out, if any.
  std::optional<StoredPart> take(const std::string& target);

 private:
  std::mutex mutex_;
  std::map<std::string, StoredPart> parts_;
};

}  // namespace drn
