#pragma once
// The band at the top of an exported picture: the app's icon and title, the shop's UTC date and
// the time left until the rotation, in the dashboard header's font and colours.
#include <cstdint>
#include <string>

#include "context/app_context.h"

namespace drn {

class Group;

// "2025-12-23 UTC" for an instant.
std::string shopDateText(int64_t epochMs);

// Into `view`, from its (0, 0), `width` units wide and ExportLayout::kHeaderHeight tall.
void buildExportHeader(AppContext& ctx, Group& view, float width, int64_t shopEpochMs);

}  // namespace drn
