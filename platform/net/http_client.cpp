#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/net/download_file.h"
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

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string url;
  std::string body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  bool isDownload = false;
  std::string filename;
  std::string directory;
  uint64_t serial = 0;
  TransferLimits limits;  // in force: the request's own, lowered to the client's
  int64_t received = 0;   // body bytes so far, of every response of the transfer
  bool bodyTooLarge = false;
  std::unique_ptr<DownloadFile> file;  // made when the body starts
  std::string fileError;               // why the file could not be made or written
  DownloadCheck check;
  std::function<void(const HttpResponse&)> onResponse;
  std::function<void(const DownloadResult&)> onDownload;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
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

// Empty when the address may be requested; otherwise why it may not.
std::string refusalOf(const std::string& url) {
  CURLU* parsed = curl_url();
  std::string reason;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    reason = "malformed address";
  } else {
    char* scheme = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
      reason = "address without a scheme";
    } else if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) {
      reason = std::string("refused scheme \"") + scheme + "\": only http and https are allowed";
    }
    curl_free(scheme);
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

bool openFile(Transfer& transfer) {
  transfer.file = std::make_unique<DownloadFile>();
  if (transfer.file->open(transfer.directory, transfer.filename, transfer.serial)) return true;
  transfer.fileError = transfer.file->error();
  transfer.file.reset();
  return false;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!withinBound(*transfer, size * count)) return 0;
  // An error page is never stored, so it needs no file.
  long status = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return size * count;
  if (!transfer->file && !openFile(*transfer)) return 0;
  if (transfer->file->write(data, size * count)) return size * count;
  transfer->fileError = transfer->file->error();
  return 0;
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
  int started = 0;  // handed to a lane and not yet finished there
  std::deque<std::unique_ptr<Transfer>> waiting;
  bool closing = false;
  std::vector<std::unique_ptr<Lane>> lanes;
  // Runs the checks of finished downloads (`DownloadCheck`), off the lanes.
  std::unique_ptr<WorkerPool> checks = std::make_unique<WorkerPool>(2, "drn-http-check");

  Impl(EventLoop& eventLoop, HttpClientOptions opts);
  ~Impl();
  // Hands a prepared transfer to the next lane, or queues it while the in-flight bound is reached.
  void dispatch(std::unique_ptr<Transfer> transfer);
  // A lane is done with a transfer: the first waiting one takes its place. Any thread.
  void released();
  Lane& nextLaneLocked() { return *lanes[nextLane++ % lanes.size()]; }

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
    if (!transfer.file->commit(transfer.check)) {
      fail(transfer, transfer.file->error(), status);
      return;
    }
    DownloadResult result;
    result.status = status;
    result.fullPath = transfer.file->targetPath();
    result.filename = transfer.filename;
    result.baseDirectory = transfer.directory;
    deliver([done = std::move(transfer.onDownload), result = std::move(result)] { done(result); });
  }

  void fail(Transfer& transfer, const std::string& message, long status = 0) {
    if (transfer.isDownload) {
      // Gone before the completion is posted: whoever it reaches may look in the directory.
      if (transfer.file) transfer.file->discard();
      DownloadResult result;
      result.isError = true;
      result.bodyTooLarge = transfer.bodyTooLarge;
      result.status = status;
      result.errorMessage = message;
      deliver([done = std::move(transfer.onDownload), result] { done(result); });
    } else {
      HttpResponse response;
      response.isError = true;
      response.bodyTooLarge = transfer.bodyTooLarge;
      response.status = status;
      response.errorMessage = message;
      deliver([done = std::move(transfer.onResponse), response] { done(response); });
    }
  }

  // Prepares a transfer on the calling thread; a refused one is failed at once (asynchronously).
  void submit(std::unique_ptr<Transfer> transfer, const std::string& method,
              const Headers& headers) {
    if (observer) observer(transfer->url);
    ++shared->inFlight;
    {
      std::lock_guard lock(mutex);
      ++requestCount;
      transfer->serial = nextSerial++;
    }
    transfer->limits.maxBodyBytes =
        smallerBound(transfer->limits.maxBodyBytes, options.maxBodyBytes);
    transfer->limits.deadlineMs =
        static_cast<long>(smallerBound(transfer->limits.deadlineMs, options.deadlineMs));
    std::string refusal = refusalOf(transfer->url);
    if (refusal.empty() && !anchors.errorMessage.empty()) refusal = anchors.errorMessage;
    if (refusal.empty() && !isToken(method)) refusal = "invalid method \"" + method + "\"";
    bool callerSetsAccept = false;
    for (const auto& [name, value] : headers) {
      if (refusal.empty() && (!isToken(name) || hasLineBreak(value)))
        refusal = "invalid request header \"" + name + "\"";
      if (equalsIgnoringCase(name, "Accept")) callerSetsAccept = true;
    }
    if (refusal.empty() && transfer->isDownload && !isPlainFilename(transfer->filename))
      refusal = "invalid file name \"" + transfer->filename + "\"";
    if (!refusal.empty()) {
      fail(*transfer, refusal);
      return;
    }

    for (const auto& [name, value] : headers)
      transfer->headerList = curl_slist_append(transfer->headerList, (name + ": " + value).c_str());
    // curl would otherwise add "Accept: */*"; the request carries only what the caller gave.
    if (!callerSetsAccept)
      transfer->headerList = curl_slist_append(transfer->headerList, "Accept:");

    CURL* easy = transfer->easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // What was asked for over TLS is never carried on in the clear.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     isHttps(transfer->url) ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, (options.stallTimeoutMs + 999) / 1000));
    if (transfer->limits.deadlineMs > 0)
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, transfer->limits.deadlineMs);
    // A declared length past the bound is refused before any of the body is read.
    if (transfer->limits.maxBodyBytes > 0)
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(transfer->limits.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!anchors.caFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, anchors.caFile.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, anchors.caPath.c_str());
    } else if (!anchors.pemBlob.empty()) {
      curl_blob blob{anchors.pemBlob.data(), anchors.pemBlob.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, transfer->isDownload ? writeToFile : collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());

    dispatch(std::move(transfer));
  }
};

// One transfer thread with its own multi handle, so its own connections: the TLS and the file
// writes of a burst are spread over the lanes, each busy with its share.
struct HttpClient::Impl::Lane {
  Impl& owner;
  CURLM* multi = nullptr;
  std::thread worker;
  bool joined = false;

  std::mutex mutex;  // guards pending, stopping
  std::vector<std::unique_ptr<Transfer>> pending;
  bool stopping = false;

  // Lane thread only.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;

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

  // Ends the thread; another lane's thread may still hand this one a transfer afterwards, which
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

  void enqueue(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi);
  }

  void fail(Transfer& transfer, const std::string& message, long status = 0) {
    owner.fail(transfer, message, status);
  }
  void deliver(std::function<void()> call) { owner.deliver(std::move(call)); }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> incoming;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        incoming.swap(pending);
      }
      for (auto& transfer : incoming) start(std::move(transfer));
      int running = 0;
      curl_multi_perform(multi, &running);
      collectFinished();
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void start(std::unique_ptr<Transfer> transfer) {
    CURL* easy = transfer->easy;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      fail(*transfer, "cannot start the transfer");
      owner.released();
      return;
    }
    active.emplace(easy, std::move(transfer));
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
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active.erase(found);
      finish(*transfer, code);
      transfer.reset();
      owner.released();
    }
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
    if (!transfer.file && !openFile(transfer)) {
      fail(transfer, transfer.fileError, status);
      return;
    }
    if (!transfer.check) return owner.commit(transfer, status);
    // A check reads the whole file and can take milliseconds: it runs on a thread of its own, so
    // this lane goes on moving the bytes of its other transfers meanwhile.
    auto job = std::make_shared<Transfer>();
    job->isDownload = true;
    job->file = std::move(transfer.file);
    job->check = std::move(transfer.check);
    job->onDownload = std::move(transfer.onDownload);
    job->filename = transfer.filename;
    job->directory = transfer.directory;
    owner.checks->submit([&owner = owner, job, status] { owner.commit(*job, status); });
  }
};

HttpClient::Impl::Impl(EventLoop& eventLoop, HttpClientOptions opts)
    : loop(eventLoop), options(std::move(opts)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  anchors = loadTrustAnchors(options.caFile);
  const int count = std::max(1, options.transferThreads);
  for (int k = 0; k < count; ++k) lanes.push_back(std::make_unique<Lane>(*this));
}

HttpClient::Impl::~Impl() {
  shared->alive = false;
  {
    std::lock_guard lock(mutex);
    closing = true;
    waiting.clear();
  }
  // Every thread ends before any lane goes, since a finishing thread may hand the next waiting
  // transfer to another lane.
  for (auto& lane : lanes) lane->stop();
  lanes.clear();
  // Checks not yet started are dropped, and their temporary files with them.
  checks.reset();
  curl_global_cleanup();
}

void HttpClient::Impl::dispatch(std::unique_ptr<Transfer> transfer) {
  Lane* lane = nullptr;
  {
    std::lock_guard lock(mutex);
    if (started >= std::max(1, options.maxInFlight)) {
      waiting.push_back(std::move(transfer));
      return;
    }
    ++started;
    lane = &nextLaneLocked();
  }
  lane->enqueue(std::move(transfer));
}

void HttpClient::Impl::released() {
  Lane* lane = nullptr;
  std::unique_ptr<Transfer> next;
  {
    std::lock_guard lock(mutex);
    --started;
    if (closing || waiting.empty()) return;
    next = std::move(waiting.front());
    waiting.pop_front();
    ++started;
    lane = &nextLaneLocked();
  }
  lane->enqueue(std::move(next));
}

HttpClient::HttpClient(EventLoop& loop, HttpClientOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options))) {}

HttpClient::~HttpClient() = default;

void HttpClient::get(const std::string& url, const Headers& headers,
                     std::function<void(const HttpResponse&)> done, TransferLimits limits) {
  auto transfer = std::make_unique<Transfer>();
  transfer->url = url;
  transfer->limits = limits;
  transfer->onResponse = std::move(done);
  impl_->submit(std::move(transfer), "GET", headers);
}

void HttpClient::download(const std::string& url, const std::string& method, const Headers& headers,
                          const std::string& filename, const std::string& directory,
                          std::function<void(const DownloadResult&)> done, TransferLimits limits,
                          DownloadCheck check) {
  auto transfer = std::make_unique<Transfer>();
  transfer->url = url;
  transfer->limits = limits;
  transfer->isDownload = true;
  transfer->filename = filename;
  transfer->directory = directory;
  transfer->onDownload = std::move(done);
  transfer->check = std::move(check);
  impl_->submit(std::move(transfer), method.empty() ? "GET" : method, headers);
}

int HttpClient::inFlight() const {
  return impl_->shared->inFlight;
}

void HttpClient::setRequestObserver(std::function<void(const std::string&)> observer) {
  impl_->observer = std::move(observer);
}

uint64_t HttpClient::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requestCount;
}

}  // namespace drn
