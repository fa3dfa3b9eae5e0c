// One listing decode in a fresh process, as a launch decodes it: the file is read first (not
// timed, and held as the listing client holds it), then either the app's decoder and its filling of
// the five per-item lists, or simdjson's DOM parse with a new parser, runs once. Prints the
// milliseconds.
//   bench_listing_once app|simdjson FILE
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "context/app_state.h"
#include "platform/json/json.h"
#include "shop/listing_lists.h"

namespace {

bool appDecode(const std::string& body) {
  auto decoded = drn::json::decode(body);
  if (!decoded.value || !decoded.value->record()) return false;
  const drn::json::Value* data = decoded.value->record()->find("data");
  if (!data || !data->isList()) return false;
  drn::AppState state;
  state.cata = decoded.value;
  state.urls = *data->list();
  drn::fillListingLists(state);
  return !state.tableImageBackground.entries.empty();
}

bool simdjsonParse(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return !parser.parse(body.data(), body.size()).get(root);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc == 3 ? argv[1] : "";
  if (which != "app" && which != "simdjson") {
    std::fprintf(stderr, "usage: bench_listing_once app|simdjson FILE\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Padded, as the listing client's copy of a body is.
  const std::string body = drn::json::paddedCopy(buffer.view());
  if (body.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const bool ok = which == "app" ? appDecode(body) : simdjsonParse(body);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!ok) {
    std::fprintf(stderr, "the listing did not decode\n");
    return 1;
  }
  std::printf("%.4f\n", took.count());
  return 0;
}
