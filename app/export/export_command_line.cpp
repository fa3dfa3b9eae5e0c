/*
 * Declares the export's options for the general command-line parser and turns what it parsed into
 * ShopExportOptions. Reading stops at the first problem and returns it as text in error, so the
 * options are complete only when ok() is true.
 */
#include "app/export/export_command_line.h"

#include <charconv>

namespace drn {
namespace {

// Wider grids would draw pictures wider than image viewers and sharing sites take.
constexpr int kMaxExportColumns = 12;

constexpr const char* kExportShop = "--export-shop";
constexpr const char* kColumns = "--columns";
constexpr const char* kWait = "--wait";

std::string columnsError() {
  return std::string(kColumns) + " needs a number from 1 to " + std::to_string(kMaxExportColumns);
}

// from_chars stops at the first character that is no digit, so "4x" is refused because ptr falls
// short of the end. "13" parses but fails the range test.
bool parseColumns(const std::string& text, int& columns) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, columns);
  return !text.empty() && ec == std::errc() && ptr == end && columns >= 1 &&
         columns <= kMaxExportColumns;
}

}  // namespace

std::vector<CommandLineOption> exportCommandLineOptions() {
  return {
      {kExportShop, "FILE.png", "draw the day's shop into FILE.png and exit, with no window",
       std::string(kExportShop) + " needs a path such as shop.png"},
      {kColumns, "N", "with --export-shop: tiles per row (default 4, at most 12)", columnsError()},
      {kWait, "", "with --export-shop: wait while the app uses the data directory", ""},
  };
}

ExportCommandLine readExportCommandLine(const CommandLine& commandLine) {
  ExportCommandLine out;
  const auto& given = commandLine.appOptions;
  // Returns a copy of out as filled so far, with the error set.
  auto fail = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };
  out.requested = commandLine.has(kExportShop);
  if (out.requested) {
    out.options.path = given.at(kExportShop);
    if (out.options.path.empty())
      return fail(std::string(kExportShop) + " needs a path such as shop.png");
  }
  if (commandLine.has(kColumns) && !parseColumns(given.at(kColumns), out.options.columns))
    return fail(columnsError());
  out.options.waitForLock = commandLine.has(kWait);
  // A bad column count has been reported by now, so this catches valid options given without an
  // export. With both present the message names --columns.
  if (!out.requested && (commandLine.has(kColumns) || out.options.waitForLock))
    return fail(std::string(commandLine.has(kColumns) ? kColumns : kWait) + " goes with " +
                kExportShop);
  out.options.dataDir = commandLine.dataDir;
  return out;
}

}  // namespace drn
