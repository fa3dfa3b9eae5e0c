// The sample shop keeps its origin from one run to the next, so the pictures' addresses do too.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "tests/support/temp_dir.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

using shop::SampleShop;

// Something else listening on 127.0.0.1:port, for as long as it lives.
class PortHolder {
 public:
  explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 1) == 0;
  }
  ~PortHolder() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

shop::SampleShopOptions keptIn(const std::string& stateDir) {
  shop::SampleShopOptions options;
  options.stateDir = stateDir;
  return options;
}

TEST(SampleShopOrigin, AShopWithTheSameStateDirectoryServesOnThePortOfTheLastOne) {
  const std::string state = test::makeTempDir("shop-state") + "/state";
  int first = 0;
  {
    SampleShop shop(keptIn(state));
    first = shop.port();
  }
  {
    SampleShop again(keptIn(state));
    EXPECT_EQ(again.port(), first);
    // Without a state directory a shop takes any free port, as before.
    SampleShop beside;
    EXPECT_NE(beside.port(), first);
  }

  // The port is taken meanwhile: another one, which the run after that keeps.
  int fallback = 0;
  {
    PortHolder other(first);
    ASSERT_TRUE(other.held());
    SampleShop shop(keptIn(state));
    fallback = shop.port();
    EXPECT_NE(fallback, first);
  }
  SampleShop later(keptIn(state));
  EXPECT_EQ(later.port(), fallback);
  EXPECT_EQ(later.origin(), "https://127.0.0.1:" + std::to_string(fallback));
}

}  // namespace
}  // namespace drn
