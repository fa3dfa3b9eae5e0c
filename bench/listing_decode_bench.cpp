// Listing decode: the app's decoder plus the app's own filling of the five per-item lists, against
// simdjson's DOM parse of the same bytes alone. The listing file comes from DRN_BENCH_LISTING.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "context/app_state.h"
#include "platform/json/json.h"
#include "shop/listing_lists.h"

namespace {

std::string readListing() {
  const char* path = std::getenv("DRN_BENCH_LISTING");
  if (!path) {
    std::cerr << "DRN_BENCH_LISTING is not set\n";
    std::exit(2);
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Padded, as the listing client's copy of a body is.
  return drn::json::paddedCopy(buffer.view());
}

const std::string& listing() {
  static const std::string body = readListing();
  return body;
}

// The five lists as the listing client fills them, from the decoded document's data list.
bool fillLists(drn::AppState& state, const drn::json::ValuePtr& root) {
  const drn::json::Value* data = root->record() ? root->record()->find("data") : nullptr;
  if (!data || !data->isList()) return false;
  state.cata = root;
  state.urls = *data->list();
  drn::fillListingLists(state);
  return true;
}

void BM_app_decode_and_lists(benchmark::State& state) {
  const std::string& body = listing();
  for (auto _ : state) {
    auto decoded = drn::json::decode(body);
    if (!decoded.value) {
      state.SkipWithError(decoded.error.c_str());
      break;
    }
    drn::AppState appState;
    if (!fillLists(appState, decoded.value)) {
      state.SkipWithError("the listing has no data list");
      break;
    }
    benchmark::DoNotOptimize(appState.tableImageBackground.entries.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_simdjson_parse(benchmark::State& state) {
  const std::string& body = listing();
  simdjson::padded_string padded(body);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    auto error = parser.parse(padded).get(root);
    if (error) {
      state.SkipWithError(simdjson::error_message(error));
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// Not a figure: simdjson as the app drives it (a new parser per document, unpadded bytes), to
// tell the parser's share of the app's time from the tree's.
void BM_simdjson_fresh_parser(benchmark::State& state) {
  const std::string& body = listing();
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    auto error = parser.parse(body.data(), body.size()).get(root);
    if (error) {
      state.SkipWithError(simdjson::error_message(error));
      break;
    }
    benchmark::DoNotOptimize(root);
  }
}

// Not a figure: the decode alone, without the walk that builds the five lists.
void BM_app_decode_only(benchmark::State& state) {
  const std::string& body = listing();
  for (auto _ : state) {
    auto decoded = drn::json::decode(body);
    benchmark::DoNotOptimize(decoded.value.get());
  }
}

// Not a figure: the five lists alone, from a document decoded once.
void BM_app_lists_only(benchmark::State& state) {
  const auto decoded = drn::json::decode(listing());
  for (auto _ : state) {
    drn::AppState appState;
    fillLists(appState, decoded.value);
    benchmark::DoNotOptimize(appState.tableImageBackground.entries.data());
  }
}

}  // namespace

BENCHMARK(BM_app_lists_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simdjson_fresh_parser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_app_decode_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_app_decode_and_lists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simdjson_parse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
