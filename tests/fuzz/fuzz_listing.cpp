// Any body: decoded, spread over the five lists and dumped, without a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "context/app_state.h"
#include "platform/json/json.h"
#include "shop/listing_lists.h"
#include "shop/response_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drn;
  auto decoded = json::decode(std::string_view(reinterpret_cast<const char*>(data), size));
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
