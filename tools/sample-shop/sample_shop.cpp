/*
 * Runs an HTTPS server on the loopback address that serves a sample listing, its pictures and a
 * few fixed pages, and misbehaves on request. The constructor makes the certificate, registers
 * routes, binds a port and starts a listener thread; handlers run on pool workers. A request is
 * recorded before routing; the listing and picture handlers then copy their fault settings under
 * one mutex and answer without it. Delays, hangs and held bodies wait on one condition variable,
 * which the destructor wakes after setting the stop flag. Settings change through the SampleShop
 * setters or through POST /control.
 */
#include "tools/sample-shop/sample_shop.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files/file_io.h"
#include "tools/sample-shop/certificate.h"
#include "tools/sample-shop/picture_art.h"
#include "tools/sample-shop/png_writer.h"
#include "tools/sample-shop/sample_listing.h"

namespace drn::shop {
namespace {

constexpr const char* kListingPath = "/api/shop/";
// The braces are literal: the listing is served only when the decoded query equals this text,
// placeholder and all.
constexpr const char* kListingQuery = "lang={{lang}}";
constexpr uint32_t kOversizedSide = 100000;
// An idle connection occupies a pool worker until this runs out, so it is kept short.
constexpr time_t kKeepAliveSeconds = 2;
constexpr int kHoldTimeoutMs = 20000;
constexpr int kDripIntervalMs = 25000;
constexpr size_t kBloatChunk = 64 * 1024;
constexpr int kDripBytes = 8;

const char kPrivacyPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pol&iacute;tica de "
    "privacidad</title></head><body><h1>Pol&iacute;tica de privacidad</h1><p>Esta "
    "aplicaci&oacute;n "
    "muestra la tienda del d&iacute;a. Los anuncios pueden usar identificadores del dispositivo "
    "seg&uacute;n el consentimiento que usted elija.</p></body></html>";
const char kFanPolicyPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Fan Content Policy</title></head>"
    "<body><h1>Fan Content Policy</h1><p>Fan-made apps may show the game's content for free, "
    "are not endorsed by the publisher and must say so.</p></body></html>";
const char kErrorPage[] =
    "<!DOCTYPE html><html><head><title>Server error</title></head><body><h1>Something went "
    "wrong</h1></body></html>";
const char kNotAPicture[] =
    "<!DOCTYPE html><html><body><p>This is not a picture.</p></body></html>";

// Turns 32 random bytes into 64 digits, the form isLowerHex64 demands: byte 0xa3 becomes "a3".
std::string randomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random token");
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool isLowerHex64(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Decodes only complete escapes: "%7B" becomes "{", while a lone "%" or "%zz" is kept as it
// stands. A plus sign is not turned into a space.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Works on the raw target, so the query is still encoded here. Empty when there is no question
// mark.
std::string queryOf(const std::string& target) {
  size_t mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// Builds the result in one pass: replacing in place would move the whole tail at every match,
// which for a listing of 100,000 addresses took seconds.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  // The text to find must not be empty, or start would never move on and the loop would not end.
  // Replacements are not searched again.
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Leaves the output untouched when the file cannot be opened, so callers can pass an empty string
// and test that.
bool readFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

// Goes by the ending alone, case-sensitively, and never looks at the content.
std::string contentTypeFor(const std::string& filename) {
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    return filename.size() >= s.size() &&
           filename.compare(filename.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".json")) return "application/json";
  if (ends(".html")) return "text/html; charset=utf-8";
  return "application/octet-stream";
}

// Drops the request's TCP connection under the TLS session, so the client gets no answer at all.
void dropConnection(const httplib::Request& req) {
  // Shuts the socket down without closing it: the library still owns the descriptor and closes it
  // itself.
  if (req.ssl) ::shutdown(SSL_get_fd(const_cast<SSL*>(req.ssl)), SHUT_RDWR);
}

// The server library files the connection's addresses among the request headers.
bool isAddedByServer(const std::string& name) {
  return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
         name == "REMOTE_PORT";
}

// One setting per path, or one for all pictures. The counter is kept per path, so with a setting
// for all and count 1, the first request of each picture is hit, not just the first request
// overall.
struct PictureFaultSetting {
  PictureFault fault = PictureFault::None;
  int count = 1;
  std::map<std::string, int> seen;  // requests per path since the fault was set
  std::string body;                 // for PictureFault::Body
};

// A generated picture, made once on first request however many requests race for it.
struct CachedPicture {
  // A once_flag can be neither copied nor moved, which is why the cache holds these through shared
  // pointers. The body is not changed after the flag is set.
  std::once_flag made;
  std::string body;
};

}  // namespace

// Names match whatever their case, as HTTP requires; of repeated headers the first is returned.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return value;
  }
  return std::nullopt;
}

// The port of the last run with this state directory, so that the origin, and with it every
// picture address, stays the same from one run to the next and the app's cache is reused.
constexpr const char* kPortFile = "port";

// 0 when none is remembered.
int rememberedPort(const std::filesystem::path& stateDir) {
  // A missing file, text that is no number and a port outside 1024..65535 all count as nothing
  // remembered.
  std::ifstream in(stateDir / kPortFile);
  int port = 0;
  if (!(in >> port) || port < 1024 || port > 65535) return 0;
  return port;
}

// Through the app's own atomic writer: a run killed meanwhile leaves the old port or the new one.
void rememberPort(const std::filesystem::path& stateDir, int port) {
  // A failure here is ignored: the shop still runs, and only loses the stable port next time.
  std::error_code ec;
  std::filesystem::create_directories(stateDir, ec);
  (void)replaceFile((stateDir / kPortFile).string(), std::to_string(port) + "\n");
}

// Everything the handlers touch lives here. Members above the mutex are settled before the
// listener thread starts and are read without it.
struct SampleShop::Impl {
  SampleShopOptions options;
  std::string token;
  std::string caFile;
  std::filesystem::path privateDir;  // made for the CA file when none was named
  ServerIdentity identity;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  int port = 0;

  mutable std::mutex mutex;  // guards everything below
  // Shared by three events: stopping, a new request in the log, and released tails. Waiters have
  // different conditions, so it takes notify_all; waking just one could pick a waiter that has to
  // go back to sleep.
  std::condition_variable released;
  bool stopping = false;
  ListingFault listingFault = ListingFault::None;
  int listingStatus = 500;
  // Used only while no listing fault applies.
  std::optional<std::string> listingOverride;
  int listingDelayMs = 0;
  int pictureDelayMs = 0;
  // Full length of a bloated body; 0 means it never ends.
  int64_t bloatedBytes = 0;
  int dripIntervalMs = kDripIntervalMs;
  int dripBytes = kDripBytes;
  int64_t heldTailBytes = 0;
  uint64_t tailReleases = 0;  // counts releaseHeldTails() calls
  int validatorSalt = 0;
  std::string listingRedirect;
  // 0 lets pictures through at once.
  int holdPicturesUntil = 0;  // requests recorded before any picture is answered
  std::map<std::string, PictureFaultSetting> pictureFaults;
  std::vector<RecordedRequest> log;
  // Keyed by path without the query, while the log keeps the whole target.
  std::map<std::string, int> counts;
  std::map<std::string, std::shared_ptr<CachedPicture>> pictures;

  std::mutex reportMutex;  // one onRequest call at a time

  explicit Impl(SampleShopOptions opts) : options(std::move(opts)) {
    token = options.token.empty() ? randomToken() : options.token;
    if (!isLowerHex64(token))
      throw std::runtime_error("the shop token must be 64 lowercase hexadecimal characters");
    identity = makeServerIdentity();
    writeCaFile();
    server = std::make_unique<httplib::SSLServer>(identity.leaf.get(), identity.leafKey.get());
    if (!server->is_valid()) throw std::runtime_error("the TLS server could not be set up");
    // A delayed, hung or held response blocks its worker for as long as it waits, so there are at
    // least four.
    const size_t threads = static_cast<size_t>(std::max(4, options.workerThreads));
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_keep_alive_timeout(kKeepAliveSeconds);
    route();
    // The library listens with a backlog of 5; a burst of connections beyond that has its
    // handshakes dropped and retried. Keep the listening socket to raise the backlog once bound.
    int listenSocket = -1;
    // The library calls this for a socket it creates, before binding it. The callback refers to a
    // local variable and must be replaced before the constructor returns.
    server->set_socket_options([&listenSocket](int sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (listenSocket < 0) listenSocket = sock;
    });
    // An explicit port wins over the state directory, which is then neither read nor written.
    const bool remembers = options.port == 0 && !options.stateDir.empty();
    const int remembered = remembers ? rememberedPort(options.stateDir) : 0;
    if (remembered > 0 && server->bind_to_port("127.0.0.1", remembered)) {
      port = remembered;
    } else if (options.port == 0) {
      // No port yet, or the one of the last run is taken now: any free one, remembered from now.
      port = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", options.port)) {
      port = options.port;
    } else {
      port = -1;
    }
    if (port <= 0)
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    // Written only on change: if 40001 was remembered and is taken, the new port replaces it and
    // the next run tries that one.
    if (remembers && port != remembered) rememberPort(options.stateDir, port);
    if (listenSocket >= 0) ::listen(listenSocket, SOMAXCONN);
    // Replaces the callback that refers to the local listenSocket, which goes away with the
    // constructor.
    server->set_socket_options([](int sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    listener = std::thread([this] { server->listen_after_bind(); });
    // A stop that came before the listener had started would be lost, and the join would wait
    // for ever: a shop made and dropped at once must still end.
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    {
      // Setting the flag under the mutex keeps a waiter from missing it between testing its
      // condition and going to sleep.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    // Must come before the join: the listener ends only after its workers have finished, and a
    // handler still waiting would hold it up for good. The handlers use this object, so the join
    // must in turn come before any member is destroyed.
    released.notify_all();
    server->stop();
    if (listener.joinable()) listener.join();
    // Removes only a directory the shop made itself; a CA file at a named path is left behind.
    if (!privateDir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(privateDir, ignored);
    }
  }

  void writeCaFile() {
    caFile = options.caFile;
    if (caFile.empty()) {
      // mkdtemp writes the chosen name over the X's, so the string must be writable and is read
      // back afterwards.
      std::string pattern =
          (std::filesystem::temp_directory_path() / "drn-sample-shop-XXXXXX").string();
      if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a directory for the CA file");
      privateDir = pattern;
      caFile = (privateDir / "ca.pem").string();
    }
    std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
    out << identity.caPem;
    // Closed before the test, so that an error in the final flush is seen too.
    out.close();
    if (!out) throw std::runtime_error("cannot write the CA file " + caFile);
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port); }

  void route() {
    // Returning Unhandled lets routing go on. Requests that are refused or match no route are
    // therefore in the log as well.
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      record(req);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server->Get(kListingPath, [this](const httplib::Request& req, httplib::Response& res) {
      serveListing(req, res);
    });
    server->Get(R"(/images/(\d+)/(background|featured|icon)\.png)",
                [this](const httplib::Request& req, httplib::Response& res) {
                  int item = std::atoi(req.matches[1].str().c_str());
                  // The picture is passed as a function, so faults that need no bytes answer
                  // without painting one. The number may be out of range here; pictureBody returns
                  // nothing then, which becomes a 404.
                  servePicture(req, res, [&] { return pictureBody(item, req.matches[2].str()); });
                });
    // The name is a single path element, without slashes.
    server->Get(R"(/fixture/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      serveFixture(req, res);
    });
    server->Get("/p/politica-de-privacidad.html",
                [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(kPrivacyPage, "text/html; charset=utf-8");
                });
    server->Get("/site/en-US/fan-art-policy", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kFanPolicyPage, "text/html; charset=utf-8");
    });
    server->Post("/control", [this](const httplib::Request& req, httplib::Response& res) {
      control(req, res);
    });
  }

  // Runs on the worker that will answer the request, so a slow onRequest delays the answer.
  void record(const httplib::Request& req) {
    RecordedRequest entry{req.method, req.path, req.target, {}};
    for (const auto& [name, value] : req.headers)
      if (!isAddedByServer(name)) entry.headers.emplace_back(name, value);
    {
      std::lock_guard lock(mutex);
      log.push_back(entry);
      ++counts[req.path];
    }
    // The longer log may be what holdUntilRequests is waiting for.
    released.notify_all();
    if (options.onRequest) {
      // The main mutex is free again by now, so the callback may call the shop's accessors without
      // deadlock.
      std::lock_guard lock(reportMutex);
      options.onRequest(entry);
    }
  }

  bool authorized(const httplib::Request& req) const {
    // The header must appear exactly once and hold the bare token, with no scheme word before it.
    // Lengths are compared first because CRYPTO_memcmp reads that many bytes from both sides.
    if (req.get_header_value_count("Authorization") != 1) return false;
    const std::string given = req.get_header_value("Authorization");
    return given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
  }

  // Sleeps `ms`, or until the shop stops. False when it stopped.
  bool pause(int ms) {
    std::unique_lock lock(mutex);
    // wait_for returns the condition's value, so running out of time gives false, negated to true:
    // the full pause was slept.
    return !released.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  // False when the shop is stopping or the requests did not arrive within `ms`.
  bool holdUntilRequests(int ms) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, std::chrono::milliseconds(ms), [this] {
      // Counts every recorded request, this one and listing requests included. With a threshold of
      // 3, the first two block until the third is recorded, then all go on together.
      return stopping || static_cast<int>(log.size()) >= holdPicturesUntil;
    });
    // Tested again under the same lock, since wait_for also returns when time runs out.
    return !stopping && static_cast<int>(log.size()) >= holdPicturesUntil;
  }

  bool isStopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // A chunked body: `head`, then `fill` bytes up to `total` bytes in all (without end when
  // `total` is 0), then `tail`. Ends early when the client goes away or the shop stops.
  void serveBloated(httplib::Response& res, const char* type, std::string head, char fill,
                    std::string tail, int64_t total) {
    // The library calls the provider again and again, so the running total lives on the heap and
    // is shared with any copy of the closure.
    auto sent = std::make_shared<int64_t>(0);
    res.set_chunked_content_provider(
        type, [this, head = std::move(head), fill, tail = std::move(tail), total, sent](
                  size_t, httplib::DataSink& sink) {
          if (isStopping()) return false;
          // The head must not be empty, or the total would stay 0 and this branch would repeat.
          if (*sent == 0) {
            *sent += static_cast<int64_t>(head.size());
            return sink.write(head.data(), head.size());
          }
          const std::string chunk(kBloatChunk, fill);
          // Room left for filler before the tail. With total 1000, a 10-byte head and a 1-byte
          // tail it is 989, then 0, and the tail ends the body. If total is below head plus tail
          // it is negative, and the tail follows the head directly.
          int64_t room = total > 0 ? total - static_cast<int64_t>(tail.size()) - *sent
                                   : static_cast<int64_t>(chunk.size());
          if (room <= 0) {
            sink.write(tail.data(), tail.size());
            sink.done();
            return true;
          }
          const size_t n = static_cast<size_t>(std::min<int64_t>(room, chunk.size()));
          *sent += static_cast<int64_t>(n);
          return sink.write(chunk.data(), n);
        });
  }

  // Sends eight spaces per interval without end. Leading blanks are legal JSON, so a client cannot
  // give up on a syntax error and needs a time limit of its own.
  void serveDrip(httplib::Response& res, int intervalMs) {
    res.set_chunked_content_provider("application/json",
                                     [this, intervalMs](size_t, httplib::DataSink& sink) {
                                       if (!pause(intervalMs)) return false;
                                       return sink.write("        ", 8);
                                     });
  }

  void hangUntilStopped() {
    // Only the shop's stop ends this wait; clearing the fault does not free requests already
    // hanging, and each keeps its worker.
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return stopping; });
  }

  // A listing.json in the fixture directory takes precedence, its placeholder filled with the
  // current origin; if it is absent or unreadable, the generated listing is used.
  std::string listingBody() const {
    std::string body;
    if (!options.fixtureDir.empty() &&
        readFile(std::filesystem::path(options.fixtureDir) / "listing.json", body))
      return replaceAll(body, "{{origin}}", origin());
    return sampleListingJson(origin());
  }

  static void unauthorized(httplib::Response& res) {
    res.status = 401;
    res.set_content("{\"status\":401,\"error\":\"Invalid or missing API key\"}",
                    "application/json");
  }

  void serveListing(const httplib::Request& req, httplib::Response& res) {
    // Checked before the query, so a request wrong in both ways gets 401, not 400.
    if (!authorized(req)) return unauthorized(res);
    // The braces may arrive percent-encoded or not; the log keeps the raw target either way.
    if (percentDecoded(queryOf(req.target)) != kListingQuery) {
      res.status = 400;
      res.set_content("{\"status\":400,\"error\":\"Unknown query\"}", "application/json");
      return;
    }
    ListingFault fault;
    int status, delay, drip;
    int64_t bloated;
    std::string redirect;
    std::optional<std::string> override;
    {
      // Copied in one go, so the answer uses one consistent set, and the waits below do not block
      // the setters.
      std::lock_guard lock(mutex);
      fault = listingFault;
      status = listingStatus;
      delay = listingDelayMs;
      override = listingOverride;
      bloated = bloatedBytes;
      drip = dripIntervalMs;
      redirect = listingRedirect;
    }
    // A pause cut off by the stop gives no answer at all.
    if (delay > 0 && !pause(delay)) return dropConnection(req);
    switch (fault) {
      case ListingFault::CloseConnection:
        return dropConnection(req);
      case ListingFault::Hang:
        hangUntilStopped();
        return dropConnection(req);
      case ListingFault::HttpStatus:
        res.status = status;
        res.set_content(kErrorPage, "text/html");
        return;
      case ListingFault::NotJson:
        // Labelled as JSON, so a client finds out only by parsing it.
        res.set_content("<html><body>Maintenance</body></html>", "application/json");
        return;
      case ListingFault::Bloated:
        // The filler is blanks between the array and the closing brace, so the body stays valid
        // JSON at any finite size.
        return serveBloated(res, "application/json", "{\"data\":[]", ' ', "}", bloated);
      case ListingFault::Drip:
        return serveDrip(res, drip);
      case ListingFault::Redirect:
        res.set_redirect(redirect);
        return;
      case ListingFault::None:
        break;
    }
    // Reached only without a fault. An override gets the same placeholder treatment as a fixture
    // listing.
    res.set_content(override ? replaceAll(*override, "{{origin}}", origin()) : listingBody(),
                    "application/json");
  }

  // The fault that applies to this request of `path`, and how many requests of it the fault has
  // seen, this one included.
  PictureFault pictureFaultFor(const std::string& path, int& requestNumber, int& limit, int& delay,
                               int64_t& bloated, std::string& body) {
    std::lock_guard lock(mutex);
    delay = pictureDelayMs;
    bloated = bloatedBytes;
    auto found = pictureFaults.find(path);
    // A setting for the exact path hides the one for all pictures; the two are not combined.
    if (found == pictureFaults.end()) found = pictureFaults.find(kAllPictures);
    if (found == pictureFaults.end()) return PictureFault::None;
    // Counts for the requested path even under the setting for all pictures.
    requestNumber = ++found->second.seen[path];
    limit = found->second.count;
    body = found->second.body;
    return found->second.fault;
  }

  void servePicture(const httplib::Request& req, httplib::Response& res,
                    const std::function<std::string()>& body) {
    int requestNumber = 0, limit = 0, delay = 0;
    int64_t bloated = 0;
    std::string replacement;
    const PictureFault fault =
        pictureFaultFor(req.path, requestNumber, limit, delay, bloated, replacement);
    // The delay comes first, then the hold; both apply whether or not a fault is set.
    if (delay > 0 && !pause(delay)) return dropConnection(req);
    if (!holdUntilRequests(kHoldTimeoutMs)) return dropConnection(req);
    switch (fault) {
      case PictureFault::FailFirst:
        // With a limit of 2, requests 1 and 2 are dropped and the third is answered normally.
        if (requestNumber <= limit) return dropConnection(req);
        break;
      case PictureFault::NotPicture:
        res.set_content(kNotAPicture, "image/png");
        return;
      case PictureFault::NotFound:
        return notFound(res);
      case PictureFault::Oversized:
        res.set_content(encodeOversizedPngHeader(kOversizedSide, kOversizedSide), "image/png");
        return;
      case PictureFault::Body:
        // Sent as given, without validators or range handling, on every request whatever the
        // count.
        return serveBody(res, std::move(replacement), contentTypeFor(req.path));
      case PictureFault::Truncated:
      case PictureFault::Bloated:
      case PictureFault::Stall:
      case PictureFault::Drip:
      case PictureFault::CutShort:
      case PictureFault::NoRanges:
      case PictureFault::None:
        // These either need the real bytes or change how they are sent, so they are dealt with
        // below.
        break;
    }
    // Stalls before the picture is made; requests past the limit are served as usual.
    if (fault == PictureFault::Stall && requestNumber <= limit) {
      hangUntilStopped();
      return dropConnection(req);
    }
    std::string bytes = body();
    // No bytes means no such picture or fixture file.
    if (bytes.empty()) return notFound(res);
    if (fault == PictureFault::Bloated && requestNumber <= limit)
      return serveBloated(res, "image/png", std::move(bytes), '\0', "", bloated);
    // Announces the full length but sends half, on every request, and offers no validator to
    // resume with.
    if (fault == PictureFault::Truncated) {
      auto shared = std::make_shared<std::string>(std::move(bytes));
      res.set_content_provider(shared->size(), "image/png",
                               [shared](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(shared->data(), shared->size() / 2);
                                 return false;  // closes the connection short of Content-Length
                               });
      return;
    }
    const std::string type = contentTypeFor(req.path);
    const size_t total = bytes.size();
    size_t first = 0;
    // Acts like a server that knows nothing of ranges: a plain 200 with the whole picture, without
    // ETag or Accept-Ranges.
    if (fault == PictureFault::NoRanges) {
      clearLibraryRanges(req);
    } else {
      // Taken from the whole picture before any part is cut off, so a resumed request sees the
      // same value as the first.
      const std::string validator = validatorOf(bytes);
      res.set_header("ETag", validator);
      res.set_header("Last-Modified", lastModifiedOf());
      res.set_header("Accept-Ranges", "bytes");
      auto range = rangeStart(req, validator);
      clearLibraryRanges(req);
      if (range && *range >= total) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(total));
        return;
      }
      // For 1000 bytes, "bytes=400-" gives "bytes 400-999/1000" and a body of 600.
      if (range) {
        first = *range;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(total - 1) + "/" +
                                            std::to_string(total));
      }
    }
    auto shared = std::make_shared<std::string>(bytes.substr(first));
    // Sends half of what was asked for and then breaks off. Unlike a truncated answer this one
    // carries validators, so a client can resume: 500 of 1000 bytes, then the rest from
    // "bytes=500-" once the limit is used up.
    if (fault == PictureFault::CutShort && requestNumber <= limit) {
      res.set_content_provider(shared->size(), type,
                               [shared](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(shared->data(), shared->size() / 2);
                                 return false;
                               });
      return;
    }
    // Unlike the listing's drip this one does finish. The library calls the provider with the
    // offset reached and the length left, and each call waits one interval and sends one step.
    if (fault == PictureFault::Drip) {
      int interval, step;
      {
        std::lock_guard lock(mutex);
        interval = dripIntervalMs;
        step = dripBytes;
      }
      res.set_content_provider(
          shared->size(), type,
          [this, shared, interval, step](size_t offset, size_t length, httplib::DataSink& sink) {
            if (!pause(interval)) return false;
            const size_t n = std::min(length, static_cast<size_t>(step));
            return sink.write(shared->data() + offset, n);
          });
      return;
    }
    serveBody(res, std::move(*shared), type);
  }

  // The picture's strong validator: a digest of its bytes, changed by the validator salt.
  std::string validatorOf(const std::string& bytes) {
    uint64_t hash = 1469598103934665603ull;
    // Reads the bytes as unsigned, so the digest does not depend on whether char is signed; the
    // multiplication wraps at 64 bits.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    // Locks only after the hashing, so a large picture does not hold up other requests. The mutex
    // is not recursive: callers must not hold it.
    std::lock_guard lock(mutex);
    // Salt 0 leaves the digest as it is; any other salt gives the same bytes a new tag. The quotes
    // added below are part of an ETag's syntax.
    hash ^= static_cast<uint64_t>(validatorSalt) * 0x9e3779b97f4a7c15ull;
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
  }

  std::string lastModifiedOf() {
    // Locks for itself, so it must be called without the mutex held.
    std::lock_guard lock(mutex);
    // A fixed date, a day later for each salt.
    const time_t when = 1766448000 + static_cast<time_t>(validatorSalt) * 86400;
    char text[64];
    tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
  }

  // The first byte a `Range: bytes=<first>-` asks for, unless `If-Range` names another version
  // (then the whole picture is sent, as RFC 9110 asks). Other range forms are not served.
  std::optional<size_t> rangeStart(const httplib::Request& req, const std::string& validator) {
    if (!req.has_header("Range")) return std::nullopt;
    if (req.has_header("If-Range")) {
      // Either validator is accepted, but the match must be exact: a later date counts as another
      // version too.
      const std::string given = req.get_header_value("If-Range");
      if (given != validator && given != lastModifiedOf()) return std::nullopt;
    }
    static const std::regex form(R"(bytes=(\d+)-)");
    std::smatch match;
    const std::string range = req.get_header_value("Range");
    // "bytes=0-99", "bytes=-500" and lists of ranges do not match, and the caller then sends the
    // whole picture with status 200.
    if (!std::regex_match(range, match, form)) return std::nullopt;
    return static_cast<size_t>(std::stoull(match[1].str()));
  }

  // The server library would cut the body again by the request's ranges; the shop serves them
  // itself.
  static void clearLibraryRanges(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).ranges.clear();
  }

  static void notFound(httplib::Response& res) {
    res.status = 404;
    res.set_content("<html><body><h1>Not found</h1></body></html>", "text/html");
  }

  void serveFixture(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    // Refuses every name when no fixture directory is set, and names that begin with a dot, ".."
    // among them.
    if (options.fixtureDir.empty() || name.empty() || name[0] == '.') return notFound(res);
    // Fixture files go through the same faults, delays and ranges as generated pictures, with
    // "/fixture/<name>" as the path to set a fault on. A file that cannot be read leaves the bytes
    // empty and becomes a 404.
    servePicture(req, res, [&] {
      std::string bytes;
      readFile(std::filesystem::path(options.fixtureDir) / name, bytes);
      return bytes;
    });
  }

  // Items count from 1, as in the listing's addresses. An unknown item or kind gives an empty
  // string, and so does the featured picture of an item whose listing entry has null there.
  std::string pictureBody(int item, const std::string& which) {
    const auto& items = sampleItems();
    if (item < 1 || item > static_cast<int>(items.size())) return {};
    PictureKind kind = which == "featured" ? PictureKind::Featured
                       : which == "icon"   ? PictureKind::Icon
                                           : PictureKind::Tile;
    if (which != "featured" && which != "icon" && which != "background") return {};
    if (kind == PictureKind::Featured && !items[item - 1].hasFeatured) return {};
    std::shared_ptr<CachedPicture> picture;
    {
      // Held only to find or create the slot; painting happens outside, so other requests are not
      // blocked meanwhile.
      std::lock_guard lock(mutex);
      auto& slot = pictures[std::to_string(item) + "/" + which];
      if (!slot) slot = std::make_shared<CachedPicture>();
      picture = slot;
    }
    // Racing requests for one picture wait here for the first to finish. Should painting throw,
    // the flag stays unset and the next request tries again.
    std::call_once(picture->made, [&] {
      int side = pictureSide(kind);
      picture->body = encodePng(side, side, paintItemPicture(item, kind));
    });
    return picture->body;
  }

  void control(const httplib::Request& req, httplib::Response& res) {
    if (!authorized(req)) return unauthorized(res);
    // Falls back only when the parameter is absent; text that is not a number counts as 0.
    auto number = [&](const char* key, int fallback) {
      return req.has_param(key) ? std::atoi(req.get_param_value(key).c_str()) : fallback;
    };
    // Held to the end, so nothing called from here may lock it again. Parameters take effect in
    // the order below, and those already applied stay so if a later one is refused.
    std::lock_guard lock(mutex);
    // Comes first, so a single request can clear the old faults and set new ones.
    if (req.has_param("reset")) resetFaultsLocked();
    if (req.has_param("listing")) {
      const std::string kind = req.get_param_value("listing");
      static const std::map<std::string, ListingFault> kinds = {
          {"ok", ListingFault::None},           {"close", ListingFault::CloseConnection},
          {"status", ListingFault::HttpStatus}, {"notjson", ListingFault::NotJson},
          {"hang", ListingFault::Hang},         {"bloated", ListingFault::Bloated},
          {"drip", ListingFault::Drip},         {"redirect", ListingFault::Redirect}};
      if (kind == "override") {
        // Stores the body without touching the fault, so a fault still set goes on hiding it. "ok"
        // clears both.
        listingOverride = req.body;
      } else if (auto found = kinds.find(kind); found != kinds.end()) {
        listingFault = found->second;
        listingStatus = number("status", 500);
        if (req.has_param("to")) listingRedirect = req.get_param_value("to");
        if (kind == "ok") listingOverride.reset();
      } else {
        return badControl(res, "unknown listing fault " + kind);
      }
    }
    if (req.has_param("listingDelay")) listingDelayMs = number("listingDelay", 0);
    if (req.has_param("pictureDelay")) pictureDelayMs = number("pictureDelay", 0);
    if (req.has_param("dripMs")) dripIntervalMs = number("dripMs", kDripIntervalMs);
    // At least one byte per step, or a drip would make no progress.
    if (req.has_param("dripBytes")) dripBytes = std::max(1, number("dripBytes", kDripBytes));
    if (req.has_param("etagSalt")) validatorSalt = number("etagSalt", 0);
    if (req.has_param("bloatedBytes"))
      bloatedBytes = std::atoll(req.get_param_value("bloatedBytes").c_str());
    if (req.has_param("picture")) {
      static const std::map<std::string, PictureFault> kinds = {
          {"ok", PictureFault::None},
          {"fail", PictureFault::FailFirst},
          {"truncate", PictureFault::Truncated},
          {"notpicture", PictureFault::NotPicture},
          {"404", PictureFault::NotFound},
          {"oversized", PictureFault::Oversized},
          {"bloated", PictureFault::Bloated},
          {"body", PictureFault::Body},
          {"stall", PictureFault::Stall},
          {"drip", PictureFault::Drip},
          {"cut", PictureFault::CutShort},
          {"noranges", PictureFault::NoRanges}};
      // Naming a picture without a fault means dropped connections, once unless a count is given.
      const std::string kind =
          req.has_param("pictureFault") ? req.get_param_value("pictureFault") : "fail";
      auto found = kinds.find(kind);
      if (found == kinds.end()) return badControl(res, "unknown picture fault " + kind);
      // Replaces any earlier setting for the path, so its counting starts again from zero.
      pictureFaults[req.get_param_value("picture")] = {
          found->second,
          number("count", 1),
          {},
          found->second == PictureFault::Body ? req.body : std::string()};
    }
    res.set_content("ok\n", "text/plain");
  }

  static void badControl(httplib::Response& res, const std::string& why) {
    res.status = 400;
    res.set_content(why + "\n", "text/plain");
  }

  // The caller holds the mutex. The request log, the counts and the painted pictures are kept, and
  // tails already held still wait for a release.
  void resetFaultsLocked() {
    listingFault = ListingFault::None;
    listingStatus = 500;
    listingOverride.reset();
    listingDelayMs = 0;
    pictureDelayMs = 0;
    bloatedBytes = 0;
    dripIntervalMs = kDripIntervalMs;
    dripBytes = kDripBytes;
    validatorSalt = 0;
    listingRedirect.clear();
    holdPicturesUntil = 0;
    pictureFaults.clear();
    heldTailBytes = 0;
  }

  // Sends `bytes`, but for a held tail (setHeldTailBytes), which follows once it is released.
  void serveBody(httplib::Response& res, std::string bytes, const std::string& type) {
    int64_t held = 0;
    uint64_t releases = 0;
    {
      std::lock_guard lock(mutex);
      // Limited to the body's size, so a large setting holds back the whole body.
      held = std::min<int64_t>(heldTailBytes, static_cast<int64_t>(bytes.size()));
      // Remembers the release count at the start: a release made earlier does not free this body,
      // only a later one does.
      releases = tailReleases;
    }
    if (held <= 0) return res.set_content(std::move(bytes), type);
    auto shared = std::make_shared<std::string>(std::move(bytes));
    // With 1000 bytes and 200 held, the first 800 go out at once.
    const size_t head = shared->size() - static_cast<size_t>(held);
    res.set_content_provider(
        shared->size(), type,
        [this, shared, head, releases](size_t offset, size_t length, httplib::DataSink& sink) {
          // Stops at the boundary, so no held byte leaves together with the head.
          if (offset < head)
            return sink.write(shared->data() + offset, std::min(length, head - offset));
          std::unique_lock lock(mutex);
          released.wait(lock, [&] { return stopping || tailReleases != releases; });
          if (stopping) return false;
          // The write may block on a slow client, so the mutex is given up first.
          lock.unlock();
          return sink.write(shared->data() + offset, length);
        });
  }
};

SampleShop::SampleShop(SampleShopOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here, where Impl is complete, as the unique_ptr needs.
SampleShop::~SampleShop() = default;

int SampleShop::port() const {
  return impl_->port;
}
std::string SampleShop::origin() const {
  return impl_->origin();
}
const std::string& SampleShop::caFile() const {
  return impl_->caFile;
}
const std::string& SampleShop::token() const {
  return impl_->token;
}
// The braces are left unencoded; the handler accepts both forms.
std::string SampleShop::listingUrl() const {
  return origin() + kListingPath + "?" + kListingQuery;
}
int SampleShop::itemCount() const {
  return static_cast<int>(sampleItems().size());
}

// Hands out the same cached bytes that are served, without faults, for comparison with what a
// client received.
std::string SampleShop::pictureBody(int item, const std::string& which) {
  return impl_->pictureBody(item, which);
}
std::string SampleShop::listingBody() const {
  return impl_->listingBody();
}

// The status matters only for the HttpStatus fault. Like the other setters, this affects requests
// that have not yet copied their settings.
void SampleShop::setListingFault(ListingFault fault, int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->listingFault = fault;
  impl_->listingStatus = status;
}
// An empty optional brings back the normal listing.
void SampleShop::setListingOverride(std::optional<std::string> body) {
  std::lock_guard lock(impl_->mutex);
  impl_->listingOverride = std::move(body);
}
void SampleShop::setListingDelayMs(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->listingDelayMs = ms;
}
void SampleShop::setPictureDelayMs(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->pictureDelayMs = ms;
}
void SampleShop::setBloatedBodyBytes(int64_t bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->bloatedBytes = bytes;
}
void SampleShop::setDripIntervalMs(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->dripIntervalMs = ms;
}
void SampleShop::setDripBytes(int bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->dripBytes = std::max(1, bytes);
}
// Applies to bodies that start after the call; those in progress keep the length they began with.
void SampleShop::setHeldTailBytes(int64_t bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->heldTailBytes = bytes;
}
void SampleShop::releaseHeldTails() {
  {
    // Counted under the mutex before waking, so each waiting body finds the number changed and
    // sends its tail.
    std::lock_guard lock(impl_->mutex);
    ++impl_->tailReleases;
  }
  impl_->released.notify_all();
}
// Changes both ETag and Last-Modified while the bytes stay the same, so a resume with If-Range
// gets the whole picture again.
void SampleShop::setValidatorSalt(int salt) {
  std::lock_guard lock(impl_->mutex);
  impl_->validatorSalt = salt;
}
void SampleShop::setListingRedirect(const std::string& address) {
  std::lock_guard lock(impl_->mutex);
  impl_->listingRedirect = address;
}
// Measured against all requests since the shop started, not from this call on.
void SampleShop::holdPicturesUntilRequests(int count) {
  std::lock_guard lock(impl_->mutex);
  impl_->holdPicturesUntil = count;
}
// Setting a fault again, even the same one, starts its count afresh.
void SampleShop::setPictureFault(const std::string& path, PictureFault fault, int count) {
  std::lock_guard lock(impl_->mutex);
  impl_->pictureFaults[path] = {fault, count, {}, {}};
}
void SampleShop::setPictureBody(const std::string& path, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->pictureFaults[path] = {PictureFault::Body, 1, {}, std::move(bytes)};
}
void SampleShop::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->resetFaultsLocked();
}

// A copy, so the caller can go through it while requests keep arriving.
std::vector<RecordedRequest> SampleShop::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}
// Takes the path without its query; one never asked for gives 0 and adds no entry.
int SampleShop::requestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->counts.find(path);
  return found == impl_->counts.end() ? 0 : found->second;
}

}  // namespace drn::shop
