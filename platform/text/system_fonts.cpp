/*
 * Resolves a fontconfig pattern to a font file on disk. The pattern is parsed, completed by
 * substitution and matched, and the resulting path is checked for existence before it is returned.
 */
#include "platform/text/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <stdexcept>

namespace drn {

std::string findSystemFont(const std::string& pattern) {
  if (!FcInit()) throw std::runtime_error("fontconfig could not be initialised");
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!wanted) throw std::runtime_error("bad fontconfig pattern: " + pattern);
  // Both substitutions have to precede FcFontMatch, which expects a pattern they have completed.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  std::string path;
  if (match) {
    FcChar8* file = nullptr;
    // `file` points into `match`, so the path is copied out before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  if (path.empty() || !std::filesystem::exists(path))
    throw std::runtime_error(
        "no font found for \"" + pattern +
        "\" through fontconfig (is a font such as fonts-dejavu-core installed?)");
  return path;
}

}  // namespace drn
