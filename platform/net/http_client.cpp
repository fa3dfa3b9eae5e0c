#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/files/plain_name.h"
#include "platform/net/download_file.h"
#include "platform/net/open_file_limit.h"
#include "platform/net/resumable_part.h"
#include "platform/net/streaming_check.h"
#include "platform/net/transfer_queue.h"
#include "platform/net/trust_anchors.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/thread_name.h"
#include "platform/runtime/worker_pool.h"

namespace drn {
namespace {

constexpr long kMaxRedirects = 10;
// libcurl's default of 100 streams per connection would open a second connection for a burst of
// pictures; one multiplexed connection carries all of them.
constexpr long kMaxStreamsPerConnection = 1000;

// State the posted completions share with the client, so a completion that arrives after the
// client is gone does nothing.
struct SharedState {
  std::atomic<bool> alive{true};
  std::atomic<int> inFlight{0};
};

// What was asked for: all a waiting request holds, with no curl handle yet.
struct Request {
  std::string url;
  std::string host;  // scheme, host and port: the queue's per-host key
  std::string method;
  Headers headers;
  bool isDownload = false;
  std::string filename;
  std::string directory;
  uint64_t serial = 0;
  TransferLimits limits;  // in force: the request's own, lowered to the client's
  DownloadCheck check;
  std::function<void(const HttpResponse&)> onResponse;
  std::function<void(const DownloadResult&)> onDownload;
};

// A started request: its curl handle and what has arrived of it. Lane thread only.
struct Transfer : Request {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  int64_t received = 0;  // body bytes so far, of every response of the transfer
  bool bodyTooLarge = false;
  std::unique_ptr<DownloadFile> file;  // made when the body starts
  std::string fileError;               // why the file could not be made or written
  // The body's check, fed as the file is written; made with the file, or taken over with a
  // stored part.
  std::shared_ptr<StreamingCheck> stream;
  WorkerPool* checks = nullptr;        // the client's check threads
  std::shared_ptr<BodyCheck> checked;  // the check that accepted the body
  std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
  bool holdsHostSlot = true;  // until it yields, after receiving nothing for a while
  bool freshRetried = false;  // asked again on a new connection after a reused one died
  // Downloads: what an earlier attempt stored, offered to the server as a range until its answer
  // takes it up or sends the whole body again; and what the answer says of ranges.
  std::optional<StoredPart> stored;
  int64_t resumedFrom = 0;  // the body's first byte in this response
  RangeHeaders rangeHeaders;

  explicit Transfer(Request&& request) : Request(std::move(request)) {}
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    dropStored();
    if (stream) stream->abandon();
  }
  std::string target() const { return (directory.empty() ? "." : directory) + "/" + filename; }
  void dropStored() {
    if (stored) {
      if (stored->check) stored->check->abandon();
      ::unlink(stored->path.c_str());
    }
    stored.reset();
  }
};

bool hasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos;
}

bool isToken(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
  });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Empty when the address may be requested, with `host` set to its scheme, host and port;
// otherwise why it may not.
std::string refusalOf(const std::string& url, std::string& host) {
  CURLU* parsed = curl_url();
  std::string reason;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    reason = "malformed address";
  } else {
    char* scheme = nullptr;
    char* name = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
      reason = "address without a scheme";
    } else if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) {
      reason = std::string("refused scheme \"") + scheme + "\": only http and https are allowed";
    } else {
      curl_url_get(parsed, CURLUPART_HOST, &name, 0);
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
      host = lowered(std::string(scheme) + "://" + (name ? name : "") + ":" + (port ? port : ""));
    }
    curl_free(scheme);
    curl_free(name);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return reason;
}

bool isHttps(const std::string& url) {
  return url.size() >= 8 && equalsIgnoringCase(std::string_view(url).substr(0, 8), "https://");
}

int64_t smallerBound(int64_t own, int64_t client) {
  if (own <= 0) return client;
  if (client <= 0) return own;
  return std::min(own, client);
}

std::string tooLargeMessage(const Transfer& transfer) {
  return "the body is larger than " + std::to_string(transfer.limits.maxBodyBytes) + " bytes";
}

// Counts `n` more body bytes; false once the body has passed its bound. (Returning short from a
// write callback makes curl abandon the transfer with a write error at once.)
bool withinBound(Transfer& transfer, size_t n) {
  transfer.lastProgress = std::chrono::steady_clock::now();
  transfer.received += static_cast<int64_t>(n);
  if (transfer.limits.maxBodyBytes > 0 && transfer.received > transfer.limits.maxBodyBytes) {
    transfer.bodyTooLarge = true;
    return false;
  }
  return true;
}

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!withinBound(*transfer, size * count)) return 0;
  transfer->body.append(data, size * count);
  return size * count;
}

// A new body's check, following the file from its first byte; none when none was asked for.
void startCheck(Transfer& transfer, WorkerPool& pool) {
  if (transfer.stream) transfer.stream->abandon();
  transfer.stream.reset();
  if (!transfer.check) return;
  auto check = transfer.check();
  if (!check) return;
  transfer.stream = std::make_shared<StreamingCheck>(pool, std::move(check));
  transfer.stream->setPath(transfer.file->tempPath());
}

bool openFile(Transfer& transfer, WorkerPool& pool) {
  transfer.file = std::make_unique<DownloadFile>();
  if (transfer.file->open(transfer.directory, transfer.filename, transfer.serial)) {
    startCheck(transfer, pool);
    return true;
  }
  transfer.fileError = transfer.file->error();
  transfer.file.reset();
  return false;
}

// Whether `part` may be offered to the server for `url`: stored for that address, and still a
// regular file of its size (the temporary directory may have been emptied since).
bool stillStored(const StoredPart& part, const std::string& url) {
  struct stat info {};
  return part.url == url && ::lstat(part.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size == part.size;
}

// The first bytes of a download's body with a success status: a 206 goes on with the stored part
// it answers, anything else starts the file afresh. False (with `fileError`) when neither can be.
bool startBody(Transfer& transfer, long status, WorkerPool& pool) {
  if (status != 206) {
    transfer.dropStored();
    return openFile(transfer, pool);
  }
  const auto range = parseContentRange(transfer.rangeHeaders.contentRange);
  if (!transfer.stored || !range || range->first != transfer.stored->size ||
      range->total != transfer.stored->total) {
    transfer.fileError = "the server sent another part of the body than was asked for";
    return false;
  }
  transfer.file = std::make_unique<DownloadFile>();
  if (!transfer.file->reopen(transfer.directory, transfer.filename, transfer.stored->path,
                             transfer.stored->size)) {
    transfer.fileError = transfer.file->error();
    transfer.file.reset();
    return false;
  }
  transfer.resumedFrom = transfer.stored->size;
  // The stored bytes are checked too, once: by the check that read them as they came, which goes
  // on with the rest; a part kept without one gets a new check that reads it from the start.
  if (transfer.stored->check && transfer.check) {
    transfer.stream = std::move(transfer.stored->check);
    transfer.stream->setPath(transfer.file->tempPath());
  } else {
    startCheck(transfer, pool);
  }
  if (transfer.stream) transfer.stream->written(transfer.resumedFrom);
  transfer.stored.reset();  // the file has it now
  // The bound is on the whole body, the stored part included.
  return withinBound(transfer, static_cast<size_t>(transfer.resumedFrom));
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!withinBound(*transfer, size * count)) return 0;
  // An error page is never stored, so it needs no file.
  long status = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return size * count;
  if (!transfer->file && !startBody(*transfer, status, *transfer->checks)) return 0;
  // A body its check has refused is stopped here, as early as the check found the fault.
  if (transfer->stream && transfer->stream->refused()) {
    transfer->fileError = transfer->stream->refusal();
    return 0;
  }
  const int64_t before = transfer->file->handedOver();
  if (!transfer->file->write(data, size * count)) {
    transfer->fileError = transfer->file->error();
    return 0;
  }
  if (transfer->stream && transfer->file->handedOver() != before)
    transfer->stream->written(transfer->file->handedOver());
  return size * count;
}

size_t takeHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->rangeHeaders.take(std::string_view(data, size * count));
  return size * count;
}

}  // namespace

struct HttpClient::Impl {
  struct Lane;

  EventLoop& loop;
  HttpClientOptions options;
  TrustAnchors anchors;
  std::shared_ptr<SharedState> shared = std::make_shared<SharedState>();

  std::function<void(const std::string&)> observer;
  std::mutex mutex;  // guards everything up to `lanes`
  uint64_t requestCount = 0;
  uint64_t nextSerial = 1;
  size_t nextLane = 0;
  TransferQueue<Request> queue;
  bool closing = false;
  StoredParts parts;  // of downloads that broke off, for their next attempt to go on with
  std::vector<std::unique_ptr<Lane>> lanes;
  // Feeds the downloads' checks (`DownloadCheck`) as their bodies arrive, off the lanes: as
  // many threads as the machine has, since a burst of pictures inflates far more bytes than the
  // lanes receive.
  std::unique_ptr<WorkerPool> checks = std::make_unique<WorkerPool>(
      static_cast<int>(std::max(2u, std::thread::hardware_concurrency())), "drn-http-check");

  Impl(EventLoop& eventLoop, HttpClientOptions opts);
  ~Impl();
  // Starts a checked request on a lane, queues it, or fails it when the queue is full.
  void dispatch(std::unique_ptr<Request> request);
  // Hands requests the queue let start to the lanes, in turn. Not under `mutex`.
  void startOnLanes(std::vector<std::unique_ptr<Request>> starting);
  // A lane is done with a transfer of `host`; `heldHostSlot` false once it had yielded. Any
  // thread.
  void released(const std::string& host, bool heldHostSlot);
  // A running transfer of `host` has received nothing for a while and gives its host slot up.
  void yielded(const std::string& host);

  // Runs `call` on the event thread, unless the client has been destroyed by then.
  void deliver(std::function<void()> call) {
    loop.post([shared = shared, call = std::move(call)] {
      if (!shared->alive) return;
      --shared->inFlight;
      call();
    });
  }

  // A whole download with a success status: checked, renamed into place, and its completion
  // posted. Any thread.
  void commit(Transfer& transfer, long status) {
    if (!transfer.file->commit()) {
      fail(transfer, transfer.file->error(), status);
      return;
    }
    DownloadResult result;
    result.status = status;
    result.fullPath = transfer.file->targetPath();
    result.filename = transfer.filename;
    result.baseDirectory = transfer.directory;
    result.check = std::move(transfer.checked);
    deliver([done = std::move(transfer.onDownload), result = std::move(result)] { done(result); });
  }

  void fail(Transfer& transfer, const std::string& message, long status = 0) {
    // Gone before the completion is posted: whoever it reaches may look in the directory.
    if (transfer.file) transfer.file->discard();
    failRequest(transfer, message, status, transfer.bodyTooLarge);
  }

  void failRequest(Request& request, const std::string& message, long status = 0,
                   bool bodyTooLarge = false) {
    if (request.isDownload) {
      DownloadResult result;
      result.isError = true;
      result.bodyTooLarge = bodyTooLarge;
      result.status = status;
      result.errorMessage = message;
      deliver([done = std::move(request.onDownload), result] { done(result); });
    } else {
      HttpResponse response;
      response.isError = true;
      response.bodyTooLarge = bodyTooLarge;
      response.status = status;
      response.errorMessage = message;
      deliver([done = std::move(request.onResponse), response] { done(response); });
    }
  }

  // Checks a request on the calling thread; a refused one is failed at once (asynchronously).
  // No curl handle is made until it starts.
  void submit(std::unique_ptr<Request> request) {
    if (observer) observer(request->url);
    ++shared->inFlight;
    {
      std::lock_guard lock(mutex);
      ++requestCount;
      request->serial = nextSerial++;
    }
    request->limits.maxBodyBytes = smallerBound(request->limits.maxBodyBytes, options.maxBodyBytes);
    // A download that keeps receiving bytes is bounded by its size and its stall time, never by
    // a fixed deadline: a slow picture would otherwise be cut and asked for again for ever.
    if (!request->isDownload)
      request->limits.deadlineMs =
          static_cast<long>(smallerBound(request->limits.deadlineMs, options.deadlineMs));
    std::string refusal = refusalOf(request->url, request->host);
    if (refusal.empty() && !anchors.errorMessage.empty()) refusal = anchors.errorMessage;
    if (refusal.empty() && !isToken(request->method))
      refusal = "invalid method \"" + request->method + "\"";
    for (const auto& [name, value] : request->headers) {
      if (refusal.empty() && (!isToken(name) || hasLineBreak(value)))
        refusal = "invalid request header \"" + name + "\"";
    }
    if (refusal.empty() && request->isDownload && !isPlainName(request->filename))
      refusal = "invalid file name \"" + request->filename + "\"";
    if (!refusal.empty()) {
      failRequest(*request, refusal);
      return;
    }
    dispatch(std::move(request));
  }

  // Makes the curl handle of a transfer about to start. False (with the transfer failed) when
  // curl cannot.
  bool prepare(Transfer& transfer) {
    bool callerSetsAccept = false;
    for (const auto& [name, value] : transfer.headers) {
      transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).c_str());
      if (equalsIgnoringCase(name, "Accept")) callerSetsAccept = true;
    }
    // curl would otherwise add "Accept: */*"; the request carries only what the caller gave.
    if (!callerSetsAccept) transfer.headerList = curl_slist_append(transfer.headerList, "Accept:");
    Headers().swap(transfer.headers);

    CURL* easy = transfer.easy = curl_easy_init();
    if (!easy) return false;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // What was asked for over TLS is never carried on in the clear.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     isHttps(transfer.url) ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, (options.stallTimeoutMs + 999) / 1000));
    if (transfer.limits.deadlineMs > 0)
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, transfer.limits.deadlineMs);
    // A declared length past the bound is refused before any of the body is read.
    if (transfer.limits.maxBodyBytes > 0)
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(transfer.limits.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!anchors.caFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, anchors.caFile.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, anchors.caPath.c_str());
    } else if (!anchors.pemBlob.empty()) {
      curl_blob blob{anchors.pemBlob.data(), anchors.pemBlob.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (transfer.isDownload) {
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, takeHeader);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    }
    // The rest of an earlier attempt's body, only if it is still the same body: otherwise the
    // server sends the whole of it.
    if (transfer.stored) {
      const std::string range = std::to_string(transfer.stored->size) + "-";
      curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
      transfer.headerList = curl_slist_append(transfer.headerList,
                                              ("If-Range: " + transfer.stored->validator).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    if (transfer.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (transfer.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, transfer.isDownload ? writeToFile : collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    return true;
  }
};

// One transfer thread with its own multi handle, so its own connections: the TLS and the file
// writes of a burst are spread over the lanes, each busy with its share.
struct HttpClient::Impl::Lane {
  // How often a lane looks for transfers that should give their host slot up.
  static constexpr long kIdleCheckMs = 250;

  Impl& owner;
  CURLM* multi = nullptr;
  std::thread worker;
  bool joined = false;

  std::mutex mutex;  // guards pending, stopping
  std::vector<std::unique_ptr<Request>> pending;
  bool stopping = false;

  // Lane thread only.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
  std::chrono::steady_clock::time_point nextIdleCheck{};
  std::chrono::steady_clock::time_point nextRefusalCheck{};

  explicit Lane(Impl& impl) : owner(impl) {
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, kMaxStreamsPerConnection);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
    worker = std::thread([this] {
      nameThisThread("drn-http");
      run();
    });
  }

  // Ends the thread; another lane's thread may still hand this one a request afterwards, which
  // is dropped with the lane.
  void stop() {
    if (joined) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    worker.join();
    joined = true;
  }

  ~Lane() {
    stop();
    for (auto& [easy, transfer] : active) curl_multi_remove_handle(multi, easy);
    active.clear();
    pending.clear();
    curl_multi_cleanup(multi);
  }

  void enqueue(std::unique_ptr<Request> request) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(request));
    }
    curl_multi_wakeup(multi);
  }

  void fail(Transfer& transfer, const std::string& message, long status = 0) {
    owner.fail(transfer, message, status);
  }
  void deliver(std::function<void()> call) { owner.deliver(std::move(call)); }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Request>> incoming;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        incoming.swap(pending);
      }
      for (auto& request : incoming) start(std::move(request));
      int running = 0;
      curl_multi_perform(multi, &running);
      collectFinished();
      yieldIdle();
      stopRefused();
      curl_multi_poll(multi, nullptr, 0, kIdleCheckMs, nullptr);
    }
  }

  void start(std::unique_ptr<Request> request) {
    auto transfer = std::make_unique<Transfer>(std::move(*request));
    request.reset();
    transfer->checks = owner.checks.get();
    transfer->lastProgress = std::chrono::steady_clock::now();
    if (transfer->isDownload) {
      transfer->stored = owner.parts.take(transfer->target());
      if (transfer->stored && !stillStored(*transfer->stored, transfer->url))
        transfer->dropStored();
    }
    if (!owner.prepare(*transfer) || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
      fail(*transfer, "cannot start the transfer");
      owner.released(transfer->host, transfer->holdsHostSlot);
      return;
    }
    CURL* easy = transfer->easy;
    active.emplace(easy, std::move(transfer));
  }

  // A transfer that has received nothing for the idle time lets the next of its host's requests
  // start beside it; it goes on waiting for its bytes until the stall time-out ends it.
  void yieldIdle() {
    if (owner.options.idleYieldMs <= 0) return;
    // Once per check interval at most: the loop turns at every socket event in a burst.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextIdleCheck) return;
    nextIdleCheck = now + std::chrono::milliseconds(kIdleCheckMs);
    const auto idle = std::chrono::milliseconds(owner.options.idleYieldMs);
    for (auto& [easy, transfer] : active) {
      if (!transfer->holdsHostSlot || now - transfer->lastProgress < idle) continue;
      transfer->holdsHostSlot = false;
      owner.yielded(transfer->host);
    }
  }

  // A body its check refused while no byte of it came stops here rather than at its next byte
  // (a hostile server may send none); looked for at the pace of the idle check.
  void stopRefused() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextRefusalCheck) return;
    nextRefusalCheck = now + std::chrono::milliseconds(kIdleCheckMs);
    std::vector<CURL*> refused;
    for (auto& [easy, transfer] : active)
      if (transfer->stream && transfer->stream->refused()) refused.push_back(easy);
    for (CURL* easy : refused) {
      auto found = active.find(easy);
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active.erase(found);
      curl_multi_remove_handle(multi, easy);
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      const std::string host = transfer->host;
      const bool heldHostSlot = transfer->holdsHostSlot;
      fail(*transfer, transfer->stream->refusal(), status);
      transfer.reset();
      owner.released(host, heldHostSlot);
    }
  }

  // A download that broke off keeps what it stored for its next attempt, where the server's
  // answer allows a range to be asked for; a stored part that no answer took up is kept again
  // when the server was not reached at all.
  void keepForResume(Transfer& transfer, long status) {
    if (!transfer.isDownload) return;
    if (transfer.stored) {
      if (status == 0) owner.parts.put(transfer.target(), *std::exchange(transfer.stored, {}));
      return;
    }
    if (!transfer.file) return;
    auto part = resumablePart(transfer.rangeHeaders, status, transfer.resumedFrom,
                              transfer.file->size() - transfer.resumedFrom);
    if (!part) return;
    part->path = transfer.file->keep();
    transfer.file.reset();
    if (part->path.empty()) return;
    part->url = transfer.url;
    // Its check goes on reading what was stored while the part waits, and on with the rest once
    // a resume brings it.
    if (transfer.stream) {
      transfer.stream->written(part->size);
      part->check = std::move(transfer.stream);
    }
    owner.parts.put(transfer.target(), std::move(*part));
  }

  void collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, easy);
      auto found = active.find(easy);
      if (found == active.end()) continue;
      if (diedOnReusedConnection(*found->second, code)) {
        // A server may close an idle kept-alive connection just as it is reused; the request
        // never reached it, so it goes again once, on a connection of its own.
        found->second->freshRetried = true;
        found->second->lastProgress = std::chrono::steady_clock::now();
        found->second->errorBuffer[0] = 0;
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        if (curl_multi_add_handle(multi, easy) == CURLM_OK) continue;
      }
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active.erase(found);
      const std::string host = transfer->host;
      const bool heldHostSlot = transfer->holdsHostSlot;
      finish(*transfer, code);
      transfer.reset();
      owner.released(host, heldHostSlot);
    }
  }

  static bool diedOnReusedConnection(const Transfer& transfer, CURLcode code) {
    if (transfer.freshRetried || transfer.received > 0) return false;
    if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING)
      return false;
    long status = 0, connects = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &connects);
    return status == 0 && connects == 0;
  }

  void finish(Transfer& transfer, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_FILESIZE_EXCEEDED) transfer.bodyTooLarge = true;
    if (transfer.bodyTooLarge) {
      fail(transfer, tooLargeMessage(transfer), status);
      return;
    }
    if (code != CURLE_OK) {
      std::string message = transfer.fileError;
      if (message.empty()) {
        message = curl_easy_strerror(code);
        if (transfer.errorBuffer[0]) message += std::string(": ") + transfer.errorBuffer;
        keepForResume(transfer, status);
      }
      fail(transfer, message, status);
      return;
    }
    if (!transfer.isDownload) {
      HttpResponse response;
      response.status = status;
      response.body = std::move(transfer.body);
      deliver([done = std::move(transfer.onResponse), response = std::move(response)] {
        done(response);
      });
      return;
    }
    if (status < 200 || status > 299) {
      fail(transfer, "HTTP status " + std::to_string(status), status);
      return;
    }
    // An empty body never opened the file; the stored file is empty then.
    if (!transfer.file && !openFile(transfer, *owner.checks)) {
      fail(transfer, transfer.fileError, status);
      return;
    }
    if (!transfer.stream) return owner.commit(transfer, status);
    // Closed here, so the downloads waiting for their check's end hold no descriptors: the
    // in-flight bound counts only transfers, and a burst's checks can fall behind.
    if (!transfer.file->finishWriting()) {
      fail(transfer, transfer.file->error(), status);
      return;
    }
    // The check has been fed the body as it came; what came since its last read and its verdict
    // are left, on a check thread, then the body takes its name there.
    auto stream = std::move(transfer.stream);
    auto job = std::make_shared<Transfer>(Request{});
    job->isDownload = true;
    job->file = std::move(transfer.file);
    job->onDownload = std::move(transfer.onDownload);
    job->filename = transfer.filename;
    job->directory = transfer.directory;
    const int64_t size = job->file->size();
    // The job is the stream's, not the other way round: when the stream goes unfinished (the
    // client closing), the job and its temporary file go with it.
    stream->complete(size, [&owner = owner, job, check = std::weak_ptr<StreamingCheck>(stream),
                            status](const std::string& verdict) {
      if (!verdict.empty()) return owner.fail(*job, verdict, status);
      if (auto held = check.lock()) job->checked = held->check();
      owner.commit(*job, status);
    });
  }
};

namespace {

TransferBounds boundsFrom(const HttpClientOptions& options) {
  TransferBounds bounds;
  bounds.inFlight = options.maxInFlight > 0 ? options.maxInFlight
                                            : inFlightBoundFor(openFileLimit(), openFileCount());
  bounds.perHost =
      std::min(options.maxPerHost > 0 ? options.maxPerHost : bounds.inFlight, bounds.inFlight);
  bounds.waiting = options.maxWaiting;
  return bounds;
}

}  // namespace

HttpClient::Impl::Impl(EventLoop& eventLoop, HttpClientOptions opts)
    : loop(eventLoop), options(std::move(opts)), queue(boundsFrom(options)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  anchors = loadTrustAnchors(options.caFile);
  const int count = std::max(1, options.transferThreads);
  for (int k = 0; k < count; ++k) lanes.push_back(std::make_unique<Lane>(*this));
}

HttpClient::Impl::~Impl() {
  shared->alive = false;
  std::vector<std::unique_ptr<Request>> dropped;
  {
    std::lock_guard lock(mutex);
    closing = true;
    dropped = queue.drain();
  }
  // Their callbacks are let go outside the lock, in case letting one go calls back in.
  dropped.clear();
  // Every thread ends before any lane goes, since a finishing thread may hand the next waiting
  // request to another lane.
  for (auto& lane : lanes) lane->stop();
  lanes.clear();
  // Checks not yet started are dropped, and their temporary files with them.
  checks.reset();
  curl_global_cleanup();
}

void HttpClient::Impl::dispatch(std::unique_ptr<Request> request) {
  using Admission = TransferQueue<Request>::Admission;
  Admission admission;
  size_t waitingBound = 0;
  {
    std::lock_guard lock(mutex);
    admission = queue.admit(request->host, request);
    waitingBound = queue.bounds().waiting;
  }
  if (admission == Admission::Start) {
    std::vector<std::unique_ptr<Request>> one;
    one.push_back(std::move(request));
    startOnLanes(std::move(one));
  } else if (admission == Admission::Refused) {
    failRequest(*request,
                "too many transfers waiting (" + std::to_string(waitingBound) + "): not queued");
  }
}

void HttpClient::Impl::startOnLanes(std::vector<std::unique_ptr<Request>> starting) {
  for (auto& request : starting) {
    Lane* lane = nullptr;
    {
      std::lock_guard lock(mutex);
      if (closing) return;
      lane = lanes[nextLane++ % lanes.size()].get();
    }
    lane->enqueue(std::move(request));
  }
}

void HttpClient::Impl::released(const std::string& host, bool heldHostSlot) {
  std::vector<std::unique_ptr<Request>> next;
  {
    std::lock_guard lock(mutex);
    next = queue.ended(host, heldHostSlot);
    if (closing) return;
  }
  startOnLanes(std::move(next));
}

void HttpClient::Impl::yielded(const std::string& host) {
  std::vector<std::unique_ptr<Request>> next;
  {
    std::lock_guard lock(mutex);
    next = queue.yielded(host);
    if (closing) return;
  }
  startOnLanes(std::move(next));
}

HttpClient::HttpClient(EventLoop& loop, HttpClientOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options))) {}

HttpClient::~HttpClient() = default;

void HttpClient::get(const std::string& url, const Headers& headers,
                     std::function<void(const HttpResponse&)> done, TransferLimits limits) {
  auto request = std::make_unique<Request>();
  request->url = url;
  request->method = "GET";
  request->headers = headers;
  request->limits = limits;
  request->onResponse = std::move(done);
  impl_->submit(std::move(request));
}

void HttpClient::download(const std::string& url, const std::string& method, const Headers& headers,
                          const std::string& filename, const std::string& directory,
                          std::function<void(const DownloadResult&)> done, TransferLimits limits,
                          DownloadCheck check) {
  auto request = std::make_unique<Request>();
  request->url = url;
  request->method = method.empty() ? "GET" : method;
  request->headers = headers;
  request->limits = limits;
  request->isDownload = true;
  request->filename = filename;
  request->directory = directory;
  request->onDownload = std::move(done);
  request->check = std::move(check);
  impl_->submit(std::move(request));
}

int HttpClient::inFlight() const {
  return impl_->shared->inFlight;
}

TransferBounds HttpClient::bounds() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->queue.bounds();
}

void HttpClient::setRequestObserver(std::function<void(const std::string&)> observer) {
  impl_->observer = std::move(observer);
}

uint64_t HttpClient::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requestCount;
}

}  // namespace drn
