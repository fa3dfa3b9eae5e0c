#include "shop/image_cache.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "context/own_files.h"
#include "platform/files/files.h"
#include "platform/files/private_directory.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/net/web_address.h"
#include "platform/picture/picture_header.h"
#include "platform/picture/picture_stream_check.h"
#include "shop/file_utils.h"

namespace drn {
namespace {

constexpr const char* kMarker = kMarkerFile;
constexpr const char* kRetryText = "Retryng...\nCheck your internet connection";

// What the log says of an address that is not requested: its scheme, when it has one.
std::string refusedAddressLine(const char* which, int n, const std::string& url) {
  const size_t colon = url.find(':');
  bool hasScheme = colon != std::string::npos && colon > 0 && colon <= 32 &&
                   std::isalpha(static_cast<unsigned char>(url[0]));
  for (size_t k = 0; hasScheme && k < colon; ++k) {
    const unsigned char c = static_cast<unsigned char>(url[k]);
    hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  const std::string why =
      hasScheme ? "refused scheme \"" + url.substr(0, colon) + "\"" : "an address without a scheme";
  return std::string("Picture error: ") + which + " " + std::to_string(n) + " has " + why +
         ", only http and https are requested";
}

// No deadline: a picture that keeps arriving is let finish, however slowly; one that stalls is
// ended by the client's stall time-out.
constexpr TransferLimits kPictureLimits{ImageCache::kPictureBodyLimitBytes, 0};

// A download counts only when it is a picture the display can take. A body that is not a PNG or
// JPEG, whose header claims a size no decoder should try, or that is not whole (a broken chunk,
// data cut short, no end marker) arrives with a success status all the same; the check, fed the
// body as it arrives off the event thread, refuses it (stopping the transfer as soon as the fault
// shows) before it takes the picture's name, so it completes as a failed download (a tile picture
// is requested again) and no file of that name is left for a later launch to build its tile
// from, even if the app ends at once. The size the check read is handed to the completion with
// the check, so it is not read again.
class PictureBodyCheck : public BodyCheck {
 public:
  std::string take(const unsigned char* data, size_t size) override {
    return refusal(check_.take(data, size));
  }
  std::string finish() override { return refusal(check_.finish()); }
  const std::optional<PictureHeader>& header() const { return check_.header(); }

 private:
  std::string refusal(const std::string& fault) const {
    const auto& header = check_.header();
    if (header && !isDecodableSize(*header)) return "the download is not a picture";
    if (fault.empty()) return "";
    if (!header) return "the download is not a picture";
    return "the download is not a whole picture: " + fault;
  }
  PictureStreamCheck check_;
};

DownloadCheck pictureCheck() {
  return [] { return std::make_unique<PictureBodyCheck>(); };
}

// The size of the picture a download stored, as its check read it.
std::optional<PictureHeader> checkedHeader(const DownloadResult& event) {
  if (const auto* check = dynamic_cast<const PictureBodyCheck*>(event.check.get()))
    if (check->header()) return check->header();
  return readDecodableHeader(event.fullPath);
}

}  // namespace

int64_t retryWaitMs(int failures, double unit) {
  if (failures <= 1) return 0;
  int64_t step = kFirstRetryStepMs;
  for (int k = 2; k < failures && step < kLongestRetryStepMs; ++k) step *= 2;
  step = std::min(step, kLongestRetryStepMs);
  return step / 2 + static_cast<int64_t>(unit * static_cast<double>(step - step / 2));
}

ImageCache::ImageCache(AppContext& ctx, TileBuilder& tiles)
    : ctx_(ctx), tiles_(tiles), life_(ctx.p.loop) {
  tiles_.pictureLost = [this](int n) { fetchLost(n); };
}

ImageCache::~ImageCache() {
  tiles_.pictureLost = nullptr;
}

std::string ImageCache::tileFile(int n) {
  return tilePictureFile(n);
}

std::string ImageCache::featuredFile(int n) {
  return featuredPictureFile(n);
}

void ImageCache::prepareMarker() {
  Files& files = ctx_.p.files;
  Native& native = ctx_.p.native;
  if (!doesFileExist(files, kMarker, BaseDir::Documents))
    copyFile(files, native, kMarker, BaseDir::Resources, kMarker, BaseDir::Documents, true);
  const std::string path = *files.pathFor(kMarker, BaseDir::Documents);
  auto content = files.readAll(path);
  if (!content) {
    native.print("File error: " + content.message());
    return;
  }
  native.print("Contents of " + path + "\n" + *content);
  ctx_.s.urlToCompare = *content;
}

void ImageCache::decide() {
  tiles_.resetTiles();
  // With no item there is no first address to compare or to store: nothing to decide.
  if (ctx_.s.tableImageBackground.size() == 0) return;
  if (holdsListing()) {
    ctx_.p.native.print("Es igual, no descargar nada");
    showItems();
    return;
  }
  startOver();
  loadItems();
}

bool ImageCache::holdsListing() {
  AppState& s = ctx_.s;
  const int count = static_cast<int>(s.tableImageBackground.size());
  s.checkStill.assign(count, false);
  for (int n = 1; n <= count; ++n) {
    s.checkStill[n - 1] = doesFileExist(ctx_.p.files, tileFile(n), BaseDir::Temporary);
    if (!s.checkStill[n - 1]) s.chk = 1;
  }
  const auto& first = s.tableImageBackground.at(1);
  return first && s.urlToCompare && *first == *s.urlToCompare && s.chk == 0;
}

void ImageCache::startOver() {
  Files& files = ctx_.p.files;
  Native& native = ctx_.p.native;
  native.print("Es diferente, vaciar y descargar");
  // The old pictures go before the marker names the new listing: a process ended between the two
  // steps must not leave the new marker beside a full set of the old listing's pictures, which
  // the next launch would take for the new ones.
  if (doesFileExist(files, tileFile(1), BaseDir::Temporary)) {
    native.print("Hay temporales");
    purgeTemporary();
  }
  auto written = files.writeAll(*files.pathFor(kMarker, BaseDir::Documents),
                                ctx_.s.tableImageBackground.at(1).value_or(""));
  if (!written) native.print("File error: " + written.message());
}

void ImageCache::purgeTemporary() {
  Files& files = ctx_.p.files;
  Native& native = ctx_.p.native;
  auto entries = files.list(BaseDir::Temporary);
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    if (entry.type == DirEntry::Type::Directory) continue;
    // The tag is what marks the directory as the app's own to purge; it stays.
    if (entry.name == kCacheTagName) continue;
    auto path = files.pathFor(entry.name, BaseDir::Temporary);
    auto removed =
        path ? files.remove(*path) : Result<Done>(Error{ErrorKind::Invalid, "invalid file name"});
    if (removed)
      native.print(entry.name + " removed");
    else
      native.print("Error removing file: " + entry.name + ":" + removed.message());
  }
}

void ImageCache::showItems() {
  const int count = static_cast<int>(ctx_.s.tableImageBackground.size());
  for (int n = 1; n <= count; ++n) {
    tiles_.buildCachedTile(n, *ctx_.p.files.pathFor(tileFile(n), BaseDir::Temporary));
    if (n == count) tiles_.addSpacer(count);
  }
}

void ImageCache::loadItems() {
  const int count = static_cast<int>(ctx_.s.tableImageBackground.size());
  // The directory was reported at start; asking for pictures into it would only fail, and each
  // failed tile picture would be asked for again at once, for ever.
  if (!ctx_.p.files.usable(BaseDir::Temporary)) {
    ctx_.p.native.print("Pictures are not downloaded: " + ctx_.p.files.dir(BaseDir::Temporary) +
                        " cannot be written");
    for (int n = 1; n <= count; ++n) tiles_.makeSlot(n);
    if (count > 0) tiles_.addSpacer(count);
    return;
  }
  for (int n = 1; n <= count; ++n) {
    tiles_.makeSlot(n);
    if (ctx_.s.tableFeaturedBackground.has(n)) requestFeatured(n);
    getItems(n);
    if (n == count) tiles_.addSpacer(count);
  }
}

bool ImageCache::fetchPicture(
    const std::string& url, const std::string& file, const char* what, int n,
    std::function<void(const DownloadResult&, const PictureHeader*)> done) {
  removeEarlier(file);
  // Only web addresses are ever requested: a listing that names a local file or another scheme
  // gets no request (and so no endless retry of a request that can never be made).
  if (!isWebAddress(url)) {
    ctx_.p.native.print(refusedAddressLine(what, n, url));
    return false;
  }
  ctx_.p.http.download(url, "GET", {}, file, ctx_.p.files.dir(BaseDir::Temporary),
                       life_.bind([done = std::move(done)](const DownloadResult& event) {
                         if (event.isError) return done(event, nullptr);
                         const auto header = checkedHeader(event);
                         if (header) return done(event, &*header);
                         DownloadResult unreadable = event;
                         unreadable.isError = true;
                         unreadable.errorMessage = "the stored picture cannot be read";
                         done(unreadable, nullptr);
                       }),
                       kPictureLimits, pictureCheck());
  return true;
}

void ImageCache::requestFeatured(int n) {
  fetchPicture(*ctx_.s.tableFeaturedBackground.at(n), featuredFile(n), "featured picture", n,
               [this](const DownloadResult& event, const PictureHeader*) {
                 if (event.isError) ctx_.p.native.print("Network error - download failed");
                 logPaths(event);
               });
}

void ImageCache::getItems(int n) {
  if (!ctx_.s.tableImageBackground.has(n)) return;
  fetchPicture(*ctx_.s.tableImageBackground.at(n), tileFile(n), "tile", n,
               [this, n](const DownloadResult& event, const PictureHeader* header) {
                 Native& native = ctx_.p.native;
                 if (event.isError) {
                   native.print("Network error - download failed");
                   native.print(std::string(138, 'A'));
                   tiles_.setStatusText(n, kRetryText);
                   retry(n);
                 } else {
                   retries_.erase(n);
                   if (restoring_.erase(n))
                     tiles_.restorePicture(n);
                   else
                     tiles_.placeDownloaded(n, event.fullPath, header->width, header->height);
                 }
                 logPaths(event);
               });
}

void ImageCache::fetchLost(int n) {
  // Already on its way (a retry waiting included).
  if (!restoring_.insert(n).second) return;
  if (!ctx_.p.files.usable(BaseDir::Temporary)) return;
  getItems(n);
}

// Retries never stop, so a tile gets its picture whenever its host recovers, but they are paced
// per tile: a host that keeps failing is asked a few times a minute, not many times a second.
void ImageCache::retry(int n) {
  Retry& pending = retries_[n];
  ++pending.failures;
  const int64_t wait =
      retryWaitMs(pending.failures, std::uniform_real_distribution<double>(0, 1)(jitter_));
  if (wait == 0) {
    getItems(n);
    return;
  }
  pending.timer = life_.setTimeout(wait, [this, n] {
    retries_[n].timer = 0;
    getItems(n);
  });
}

// A picture of that name from an earlier listing goes before the new one is asked for: the marker
// already names the new listing, so a process ended before the download lands must not leave the
// old picture to be taken for the new one at the next launch.
void ImageCache::removeEarlier(const std::string& name) {
  if (auto path = ctx_.p.files.pathFor(name, BaseDir::Temporary)) ctx_.p.files.remove(*path);
}

void ImageCache::logPaths(const DownloadResult& r) {
  Native& native = ctx_.p.native;
  native.print("event.response.fullPath: \t" + r.fullPath);
  native.print("event.response.filename: \t" + r.filename);
  native.print("event.response.baseDirectory: \t" + r.baseDirectory);
}

}  // namespace drn
