#pragma once
// The number of files the process may have open, and how many transfers that leaves room for.
#include <cstdint>

namespace drn {

// Raises the soft RLIMIT_NOFILE to the hard limit, as desktop programs do at start (the soft
// default of 1024 is kept low only for programs that still use select()). Returns the soft limit
// in force afterwards.
int64_t raiseOpenFileLimit();

// The soft RLIMIT_NOFILE in force now.
int64_t openFileLimit();

// Files the process has open now (its entries in /proc/self/fd); 0 where that cannot be read.
int64_t openFileCount();

// Transfers in flight that a limit of `openFiles` leaves room for when `alreadyOpen` are open:
// each may hold a socket and a file, and twice as much again stays free for everything else the
// app opens (idle connections kept for reuse, fonts, pictures being decoded, the database, the
// display). At least
// kFewestTransfers, at most kMostTransfers.
inline constexpr int kFewestTransfers = 4;
inline constexpr int kMostTransfers = 1024;
int inFlightBoundFor(int64_t openFiles, int64_t alreadyOpen);

}  // namespace drn
