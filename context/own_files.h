#pragma once
// The names of the files the app keeps in its documents and temporary directories, and how one an
// earlier version left there is told from someone else's: by its name and its form.
#include <string>

#include "platform/files/files.h"

namespace drn {

inline constexpr const char* kMarkerFile = "urlToCompare.txt";
inline constexpr const char* kHistoryFile = "history.sqlite3";

// The downloaded pictures in the temporary directory, for item N (from 1).
std::string tilePictureFile(int n);
std::string featuredPictureFile(int n);

// Whether `entry` (at `path`) in `base` is a file the app writes there: a picture that is a PNG or
// a JPEG under a picture's name; the marker as a single line of text; the settings file; the
// history database and the files SQLite keeps beside it.
bool isOwnFile(BaseDir base, const DirEntry& entry, const std::string& path);

}  // namespace drn
