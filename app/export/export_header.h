#pragma once
// The band at the top of an exported picture (the app's icon and title, the shop's UTC date and,
// on a listing split over several pictures, which one this is), then the time left until the
// rotation and the UTC time the listing was taken; and the footer at its bottom (the legal notice
// about the publisher's material, the app's name and version). In the dashboard header's font
// and colours, all of it scaled by ExportLayout::headerScale().
#include <cstdint>
#include <string>

#include "context/app_context.h"

namespace drn {

class Group;

// "2025-12-23 UTC" for an instant.
std::string shopDateText(int64_t epochMs);
// "as of 12:34 UTC" for an instant.
std::string takenAtText(int64_t epochMs);
// "1 of 5" for picture 0 of 5; empty for a listing in one picture.
std::string pictureOfText(int picture, int pictures);

struct ExportHeading {
  float width = 0;  // of the picture, in units
  float scale = 1;  // ExportLayout::headerScale()
  int64_t shopEpochMs = 0;
  int picture = 0, pictures = 1;
};

// Into `view`, from its (0, 0), ExportLayout::headerHeight() tall.
void buildExportHeader(AppContext& ctx, Group& view, const ExportHeading& heading);
// Into `view`, with its top edge at `top`, ExportLayout::footerHeight() tall.
void buildExportFooter(AppContext& ctx, Group& view, const ExportHeading& heading, float top);

}  // namespace drn
