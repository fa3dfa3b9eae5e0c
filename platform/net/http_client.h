#pragma once
// Asynchronous HTTP over libcurl's multi interface. Transfers run on the client's own thread and
// every completion is posted to the event thread. TLS is always verified (system store plus an
// optional extra anchor); only http and https are allowed, redirects included; a connection or a
// stalled transfer times out after 30 s. Every transfer of a burst is in flight at once,
// multiplexed over HTTP/2 where the server speaks it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/download_file.h"

namespace drn {

class EventLoop;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  bool isError = false;  // the transfer could not complete (refused, time-out, TLS, bad scheme ...)
  long status = 0;
  std::string body;
  std::string errorMessage;
};

struct DownloadResult {
  bool isError = false;  // also set for an HTTP error status: no file is stored then
  long status = 0;
  std::string fullPath;  // of the stored file; empty on failure
  std::string filename;
  std::string baseDirectory;
  std::string errorMessage;
};

struct HttpClientOptions {
  std::string caFile;  // extra trust anchor (PEM), optional
  long connectTimeoutMs = 30000;
  long stallTimeoutMs = 30000;  // a transfer that moves no byte for this long fails
  // Transfers are dealt out in turn over this many threads, each with its own connections.
  int transferThreads = 1;
};

class HttpClient {
 public:
  HttpClient(EventLoop& loop, HttpClientOptions options = {});
  ~HttpClient();
  void get(const std::string& url, const Headers& headers,
           std::function<void(const HttpResponse&)> done);
  // Downloads into `directory`/`filename` through a sibling temporary file that replaces the target
  // only when the whole body has arrived with a success status and `check` (if any) accepted it;
  // a refused body is removed and completes as a failed download with the check's message.
  void download(const std::string& url, const std::string& method, const Headers& headers,
                const std::string& filename, const std::string& directory,
                std::function<void(const DownloadResult&)> done, DownloadCheck check = {});
  // Transfers not yet completed (including completions not yet delivered).
  int inFlight() const;
  // Every URL requested so far, in order (tests: "nothing else was requested").
  std::vector<std::string> requested() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
