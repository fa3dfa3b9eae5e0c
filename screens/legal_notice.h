#pragma once
// The legal notice about the game publisher's material: the settings overlay shows it, and so
// does every exported picture of the shop.
namespace drn {

inline constexpr const char* kLegalNotice =
    "Portions of the materials used are trademarks and/or copyrighted works of Epic Games, Inc. "
    "All rights reserved by Epic. This material is not official and is not endorsed by Epic";

}  // namespace drn
