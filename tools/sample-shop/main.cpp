// sample-shop [--port P | --state-dir DIR] [--token T | --token-file F] [--ca-out FILE]
//             [--fixture DIR]
// Serves the sample shop on 127.0.0.1 until SIGINT or SIGTERM, logging every request. With
// --state-dir (and no --port) it serves on the port of its last run from DIR when that is free.
#include <signal.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/sample-shop/sample_shop.h"

namespace {

int usage(const char* why) {
  std::cerr << "sample-shop: " << why << "\n"
            << "usage: sample-shop [--port P | --state-dir DIR] [--token T | --token-file F] "
               "[--ca-out FILE] [--fixture DIR]\n";
  return 2;
}

void printRequest(const drn::shop::RecordedRequest& request) {
  std::string line = request.method + " " + request.target;
  for (const auto& [name, value] : request.headers) {
    // The token is a secret: the log says only that one was sent.
    bool secret = name.size() == 13 && strncasecmp(name.c_str(), "Authorization", 13) == 0;
    line += "\n  " + name + ": " + (secret ? "<redacted>" : value);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  drn::shop::SampleShopOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (*end || port < 0 || port > 65535) return usage("bad port");
      options.port = static_cast<int>(port);
    } else if (arg == "--token") {
      options.token = value;
    } else if (arg == "--token-file") {
      std::ifstream in(value);
      if (!in || !std::getline(in, options.token)) return usage("cannot read the token file");
    } else if (arg == "--ca-out") {
      options.caFile = value;
    } else if (arg == "--state-dir") {
      options.stateDir = value;
    } else if (arg == "--fixture") {
      options.fixtureDir = value;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  options.onRequest = printRequest;

  // Block the stop signals before the server's threads start, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    drn::shop::SampleShop shop(options);
    std::printf("origin %s\n", shop.origin().c_str());
    std::printf("ca-file %s\n", shop.caFile().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    std::printf("stopping on signal %d\n", received);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::cerr << "sample-shop: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
