// A download's check: it is fed the whole body, once and in order, before the body takes its
// final name, on the client's own threads; a refusal leaves no file of that name, nor a hidden
// part file, behind; it is fed the body while it arrives, so when the last bytes come only those
// are left to check; and a body it refuses part-way is stopped there.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/picture/picture_stream_check.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/loop_until.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/recording_check.h"
#include "tests/support/temp_dir.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

namespace fs = std::filesystem;

using test::readFile;

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DownloadCheck, OnlyABodyTheCheckAcceptsTakesItsName) {
  const fs::path dir = test::makeTempDir("download-check");
  RealClock clock;
  EventLoop loop{clock};
  shop::SampleShop shop;
  HttpClientOptions options;
  options.caFile = shop.caFile();
  HttpClient client(loop, options);
  const std::string url = shop.origin() + "/images/2/background.png";
  const std::string body = shop.pictureBody(2, "background");

  struct Case {
    const char* label;
    bool earlierFile;
    std::string refusal;  // empty: the check accepts
  } cases[] = {
      {"refused, no earlier file", false, "the body is not a picture"},
      {"refused over an earlier file", true, "the body is not a picture"},
      {"accepted over an earlier file", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (c.earlierFile) std::ofstream(dir / "imagebackground2.png") << "earlier";
    auto record = std::make_shared<test::CheckRecord>();
    // What is in the directory when the check gives its verdict.
    std::string targetAtVerdict;
    std::vector<std::string> namesAtVerdict;
    record->atFinish = [&] {
      targetAtVerdict = readFile(dir / "imagebackground2.png");
      namesAtVerdict = filesIn(dir);
    };
    std::optional<DownloadResult> result;
    client.download(
        url, "GET", {}, "imagebackground2.png", dir.string(),
        [&](const DownloadResult& r) { result = r; }, {}, test::recordingCheck(record, c.refusal));
    const int64_t end = clock.nowMs() + 15000;
    while (!result && clock.nowMs() < end) {
      loop.runOnce();
      loop.waitForWork(10);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(record->made, 1);
    EXPECT_EQ(record->finished, 1);
    EXPECT_EQ(record->fed(), body);
    for (const auto& thread : record->threads) EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_NE(targetAtVerdict, body) << "the body had its name before the verdict";
    ASSERT_EQ(namesAtVerdict.size(), c.earlierFile ? 2u : 1u);
    EXPECT_TRUE(isPartialDownloadName(namesAtVerdict.front())) << namesAtVerdict.front();
    if (c.refusal.empty()) {
      EXPECT_FALSE(result->isError) << result->errorMessage;
      EXPECT_EQ(readFile(dir / "imagebackground2.png"), body);
      EXPECT_EQ(filesIn(dir), std::vector<std::string>{"imagebackground2.png"});
    } else {
      EXPECT_TRUE(result->isError);
      EXPECT_EQ(result->status, 200);
      EXPECT_EQ(result->errorMessage, c.refusal);
      EXPECT_TRUE(result->fullPath.empty());
      EXPECT_EQ(filesIn(dir), c.earlierFile ? std::vector<std::string>{"imagebackground2.png"}
                                            : std::vector<std::string>{});
      if (c.earlierFile) {
        EXPECT_EQ(readFile(dir / "imagebackground2.png"), "earlier");
      }
    }
  }
  fs::remove_all(dir);
}

// The shop sends all of a picture but its last bytes and holds those until the test lets them
// go: by then the check has been fed what came, and afterwards it is fed only the rest, each
// byte once, before its verdict.
TEST(DownloadCheck, ABodyWhoseLastChunkArrivesIsCheckedWithoutASecondPass) {
  const fs::path dir = test::makeTempDir("download-check");
  RealClock clock;
  EventLoop loop{clock};
  shop::SampleShop shop;
  constexpr size_t kHeld = 1000;
  shop.setHeldTailBytes(kHeld);
  HttpClientOptions options;
  options.caFile = shop.caFile();
  auto client = std::make_unique<HttpClient>(loop, options);
  const std::string body = shop.pictureBody(1, "featured");
  ASSERT_GT(body.size(), size_t{2} * 64 * 1024);

  auto record = std::make_shared<test::CheckRecord>();
  std::optional<DownloadResult> result;
  client->download(
      shop.origin() + "/images/1/featured.png", "GET", {}, "featured1.png", dir.string(),
      [&](const DownloadResult& r) { result = r; }, {}, test::recordingCheck(record));
  // The client hands the file what it gathered in pieces of at most 64 KiB; the check follows.
  const size_t arrived = body.size() - kHeld - 64 * 1024;
  ASSERT_TRUE(test::pumpUntil(
      loop, clock, [&] { return record->fedBytes() >= arrived; }, 60000));
  size_t fedBefore = 0, piecesBefore = 0;
  {
    std::lock_guard lock(record->mutex);
    piecesBefore = record->pieces.size();
    for (const auto& piece : record->pieces) fedBefore += piece.size();
  }
  EXPECT_GT(piecesBefore, 1u) << "fed as it came, not in one piece";
  EXPECT_FALSE(result);
  EXPECT_EQ(record->finished, 0);

  shop.releaseHeldTails();
  ASSERT_TRUE(test::pumpUntil(
      loop, clock, [&] { return result.has_value(); }, 60000));
  ASSERT_FALSE(result->isError) << result->errorMessage;
  EXPECT_EQ(record->made, 1);
  EXPECT_EQ(record->finished, 1);
  EXPECT_EQ(record->fed(), body) << "every byte once, in order";
  size_t fedAfter = 0;
  for (size_t k = piecesBefore; k < record->pieces.size(); ++k)
    fedAfter += record->pieces[k].size();
  EXPECT_EQ(fedAfter, body.size() - fedBefore);
  EXPECT_LE(fedAfter, kHeld + 64 * 1024) << "only the end was left once the last bytes came";
  client.reset();
  fs::remove_all(dir);
}

// The picture check, counting what it was fed.
class CountedPictureCheck : public BodyCheck {
 public:
  explicit CountedPictureCheck(std::shared_ptr<std::atomic<size_t>> fed) : fed_(std::move(fed)) {}
  std::string take(const unsigned char* data, size_t size) override {
    *fed_ += size;
    return check_.take(data, size);
  }
  std::string finish() override { return check_.finish(); }

 private:
  std::shared_ptr<std::atomic<size_t>> fed_;
  PictureStreamCheck check_;
};

// A hostile picture whose fault is near its start, and whose last bytes the shop never sends:
// the check refuses it as it comes, the transfer is stopped there, and it completes as a failed
// download that leaves no file, while the rest of it is still held back.
TEST(DownloadCheck, AHostileBodyIsStoppedWhereItsCheckFindsTheFault) {
  const fs::path dir = test::makeTempDir("download-check");
  RealClock clock;
  EventLoop loop{clock};
  shop::SampleShop shop;
  // 512 x 512 RGB of poorly compressible rows, the second row with a filter byte no PNG has.
  std::string rows = test::pngRows(512, 512 * 3, [](int x, int y) {
    uint32_t h = (uint32_t(x) + 1) * 2654435761u ^ (uint32_t(y) + 1) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    return static_cast<uint8_t>(h >> 13);
  });
  rows[1 + 512 * 3] = 7;
  const std::string body = test::kPngSignature + test::pngIhdr(512, 512, 8, 2) +
                           test::pngChunk("IDAT", test::zlibOf(rows)) + test::pngChunk("IEND", "");
  ASSERT_GT(body.size(), size_t{256} * 1024);
  const std::string path = "/images/2/background.png";
  shop.setPictureBody(path, body);
  shop.setHeldTailBytes(static_cast<int64_t>(body.size() / 2));
  HttpClientOptions options;
  options.caFile = shop.caFile();
  options.stallTimeoutMs = 600000;  // only the check can end it in the test's time
  auto client = std::make_unique<HttpClient>(loop, options);

  auto fed = std::make_shared<std::atomic<size_t>>(0);
  std::optional<DownloadResult> result;
  client->download(
      shop.origin() + path, "GET", {}, "imagebackground2.png", dir.string(),
      [&](const DownloadResult& r) { result = r; }, {},
      [fed] { return std::make_unique<CountedPictureCheck>(fed); });
  ASSERT_TRUE(test::pumpUntil(
      loop, clock, [&] { return result.has_value(); }, 60000));
  EXPECT_TRUE(result->isError);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->errorMessage, "the image data does not fit the header");
  EXPECT_LT(fed->load(), body.size() / 2);
  EXPECT_TRUE(filesIn(dir).empty());
  client.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drn
