#pragma once
// `drenlowe --history`, `--wish`, `--unwish` and `--wishes`: the history database read and the
// wish list changed from the command line, beside a running app (the database locks itself).
#include <string>
#include <vector>

#include "app/history_command_line.h"
#include "history/history_db.h"

namespace drn {

// Runs the command and returns the process's exit code: 0, or 1 with a message on standard error.
int runHistoryCommand(const HistoryCommandLine& options);

// The documents directory's history file for `dataDir` (empty: the user's), or empty when the
// directory is not usable, with the reason in `why`.
std::string historyFileFor(const std::string& dataDir, std::string& why);

// What --history prints.
std::string historyTable(const std::vector<HistoryItem>& items);
std::string historyJson(const std::vector<HistoryItem>& items);

}  // namespace drn
