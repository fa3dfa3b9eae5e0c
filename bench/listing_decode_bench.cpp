// Listing decode: the app's decoder plus the walk that builds the five per-item lists, against
// simdjson's DOM parse of the same bytes alone. The listing file comes from DRN_BENCH_LISTING.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json/json.h"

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
  return buffer.str();
}

const std::string& listing() {
  static const std::string body = readListing();
  return body;
}

// The same lookups the listing client makes for each item: two picture addresses as text, and
// name, price and type as text or as a number written out.
struct Lists {
  std::vector<std::optional<std::string>> background, featured, name, cost, type;
};

std::optional<std::string> textAt(const drn::json::Value* entry,
                                  std::initializer_list<const char*> path) {
  const drn::json::Value* v = entry ? entry->path(path) : nullptr;
  if (v && v->isText()) return *v->text();
  return std::nullopt;
}

std::optional<std::string> fieldAt(const drn::json::Value* entry,
                                   std::initializer_list<const char*> path) {
  const drn::json::Value* v = entry ? entry->path(path) : nullptr;
  if (!v) return std::nullopt;
  if (const auto* s = v->text()) return *s;
  if (const auto* d = std::get_if<double>(&v->v)) return drn::json::numberText(*d);
  if (const auto* b = std::get_if<bool>(&v->v)) return std::string(*b ? "true" : "false");
  return std::nullopt;
}

Lists buildLists(const drn::json::Value& root) {
  Lists lists;
  const drn::json::Value* data = root.record() ? root.record()->find("data") : nullptr;
  if (!data || !data->isList()) return lists;
  const drn::json::List& items = *data->list();
  for (size_t k = 1; k <= items.size(); ++k) {
    const drn::json::Value* entry = items.at(k);
    if (entry && !entry->isRecord()) entry = nullptr;
    lists.background.push_back(textAt(entry, {"item", "images", "background"}));
    lists.featured.push_back(textAt(entry, {"item", "images", "fbackground"}));
    lists.name.push_back(fieldAt(entry, {"item", "name"}));
    lists.cost.push_back(fieldAt(entry, {"store", "cost"}));
    lists.type.push_back(fieldAt(entry, {"item", "type"}));
  }
  return lists;
}

void BM_app_decode_and_lists(benchmark::State& state) {
  const std::string& body = listing();
  for (auto _ : state) {
    auto decoded = drn::json::decode(body);
    if (!decoded.value) {
      state.SkipWithError(decoded.error.c_str());
      break;
    }
    Lists lists = buildLists(*decoded.value);
    benchmark::DoNotOptimize(lists.background.data());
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

}  // namespace

BENCHMARK(BM_simdjson_fresh_parser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_app_decode_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_app_decode_and_lists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simdjson_parse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
