// Any body: decoded, spread over the five lists and dumped, without a crash or a leak; and
// accepted or refused, with the same words, exactly as simdjson's own tree takes it.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "context/app_state.h"
#include "platform/json/json.h"
#include "shop/listing_lists.h"
#include "shop/response_dump.h"

namespace {

// The parser's tree's verdict: empty when it accepts the body, else its words.
std::string domRefusal(std::string_view body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto err = parser.parse(body.data(), body.size()).get(root))
    return simdjson::error_message(err);
  return root.is_null() ? "the document is null" : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drn;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto decoded = json::decode(body);
  if (domRefusal(body) != decoded.error) __builtin_trap();
  if (!decoded.value) return 0;
  size_t lines = 0;
  dumpValue(*decoded.value, [&lines](const std::string&) { ++lines; });
  const json::Value* list = decoded.value->path({"data"});
  if (!list || !list->isList()) return 0;
  AppState s;
  s.cata = decoded.value;
  s.urls = *list->list();
  fillListingLists(s);
  for (size_t k = 1; k <= s.tableVBucks.size(); ++k)
    if (s.tableVBucks.has(k)) (void)s.tableVBucks.at(k)->shown();
  return 0;
}
