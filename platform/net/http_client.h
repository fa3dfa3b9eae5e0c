#pragma once
// Asynchronous HTTP over libcurl's multi interface. Curl is driven only by the client's transfer
// threads (`HttpClientOptions::transferThreads`, each with its own multi handle and connections,
// sleeping in curl_multi_poll); requests are dealt out over them in turn, and every completion is
// posted to the event thread, where the callbacks run. TLS is always verified (system store plus an
// optional extra anchor); only http and https are allowed, redirects included, and a redirect never
// leaves https for cleartext. A connection or a stalled transfer times out after 30 s; a body held
// in memory also has an overall deadline, and every body a bound on its size. A download that
// keeps receiving bytes is never cut by a deadline.
//
// Requests wait as plain requests (no curl handle until they start) in a fair queue
// (TransferQueue): bounded in flight over the client, sized from the process's open-file limit,
// and per host, with a transfer that receives nothing for a while giving its host slot up, so
// stalled transfers never keep healthy ones waiting. The queue itself is bounded: past it a
// request fails at once. Nothing of a transfer is kept once it has completed.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/body_check.h"
#include "platform/net/download_file.h"
#include "platform/net/transfer_queue.h"

namespace drn {

class EventLoop;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  bool isError = false;  // the transfer could not complete (refused, time-out, TLS, bad scheme ...)
  bool bodyTooLarge = false;  // with isError: abandoned when the body passed its bound
  long status = 0;
  std::string body;
  std::string errorMessage;
};

struct DownloadResult {
  bool isError = false;       // also set for an HTTP error status: no file is stored then
  bool bodyTooLarge = false;  // with isError: abandoned when the body passed its bound
  long status = 0;
  std::string fullPath;  // of the stored file; empty on failure
  std::string filename;
  std::string baseDirectory;
  std::string errorMessage;
  // The check that accepted the body (when one was asked for), for what it learnt of it.
  std::shared_ptr<BodyCheck> check;
};

// What one transfer may take. Zero leaves the client's own bound (HttpClientOptions) in force;
// otherwise the smaller of the two applies.
struct TransferLimits {
  int64_t maxBodyBytes = 0;  // the transfer is abandoned as soon as its body passes this
  long deadlineMs = 0;       // from its start to its last byte, redirects included
};

struct HttpClientOptions {
  std::string caFile;  // extra trust anchor (PEM), optional
  long connectTimeoutMs = 30000;
  long stallTimeoutMs = 30000;  // a transfer that moves no byte for this long fails
  // Bounds on every body, lowered further by a request's own TransferLimits; the deadline is for
  // bodies held in memory (`get`) only.
  long deadlineMs = 300000;
  int64_t maxBodyBytes = int64_t(64) << 20;
  // Transfers are dealt out in turn over this many threads, each with its own connections.
  int transferThreads = 1;
  // Started transfers at once, over all threads; each may hold a socket and a file. 0: from the
  // process's open-file limit and the files open when the client is made (inFlightBoundFor).
  int maxInFlight = 0;
  // Started transfers at once to one scheme, host and port, yielded ones apart. 0: as many as
  // maxInFlight allows. Room for a first launch's burst of two pictures an item of a shop of a
  // couple of hundred items, all at once, as a browser would ask for them.
  int maxPerHost = 512;
  // Requests waiting to start; past it a request completes at once as a failed one.
  size_t maxWaiting = 50000;
  // A started transfer that has received no byte for this long gives its host slot up (keeping
  // its socket until the stall time-out); 0 never.
  long idleYieldMs = 2000;
};

class HttpClient {
 public:
  HttpClient(EventLoop& loop, HttpClientOptions options = {});
  ~HttpClient();
  void get(const std::string& url, const Headers& headers,
           std::function<void(const HttpResponse&)> done, TransferLimits limits = {});
  // Downloads into `directory`/`filename` through a sibling temporary file that replaces the target
  // only when the whole body has arrived with a success status and `check` (if any) accepted it.
  // The check is fed the body as it arrives, on the client's check threads, so little of it is
  // left when the last byte comes; a body it refuses is stopped there, removed, and completes as
  // a failed download with the check's message. The file is made when the body starts to
  // arrive, not before.
  void download(const std::string& url, const std::string& method, const Headers& headers,
                const std::string& filename, const std::string& directory,
                std::function<void(const DownloadResult&)> done, TransferLimits limits = {},
                DownloadCheck check = {});
  // Transfers not yet completed: waiting, running, or with their completion not yet delivered.
  int inFlight() const;
  // The bounds in force (in flight, per host, waiting).
  TransferBounds bounds() const;
  // Requests asked for since the client was made, refused ones included.
  uint64_t requestCount() const;
  // Called on the calling thread with the address of every request as it is asked for (tests
  // that count the requests to one address; nothing is kept for them here).
  void setRequestObserver(std::function<void(const std::string& url)> observer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
