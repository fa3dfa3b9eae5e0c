// What waiting requests cost: queues N downloads behind one that never gets an answer (a
// loopback listener that accepts nothing) and prints the heap they hold, in all and per request.
//   bench_queued_requests_memory [N]
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("listen");
    return 1;
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/p";
  drn::RealClock clock;
  drn::EventLoop loop{clock};
  drn::HttpClientOptions options;
  options.maxInFlight = 1;
  drn::HttpClient client(loop, options);
  client.download(url, "GET", {}, "first.png", "/tmp", [](const drn::DownloadResult&) {});
  const size_t before = mallinfo2().uordblks;
  for (int k = 0; k < count; ++k)
    client.download(url + "?" + std::to_string(k), "GET", {}, "p" + std::to_string(k) + ".png",
                    "/tmp", [](const drn::DownloadResult&) {});
  const size_t after = mallinfo2().uordblks;
  std::printf("queued %d requests: %.1f MB, %.0f bytes each\n", count, (after - before) / 1e6,
              double(after - before) / count);
  std::fflush(stdout);
  std::_Exit(0);  // the transfer that never ends is not waited for
}
