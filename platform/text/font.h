#pragma once
// Which face a text is drawn in, and how its wrapped lines line up.
#include <cstdint>
#include <string>

namespace drn {

struct Font {
  enum class Kind { System, SystemBold, File };
  Kind kind = Kind::System;
  std::string file;  // full path of a TrueType file, for Kind::File
  static Font system() { return {Kind::System, {}}; }
  static Font systemBold() { return {Kind::SystemBold, {}}; }
  static Font fromFile(std::string path) { return {Kind::File, std::move(path)}; }
  bool operator==(const Font&) const = default;
};

enum class Align : uint8_t { Left, Center, Right };

}  // namespace drn
