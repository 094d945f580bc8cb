// The shell's trace: one formatted message appended to a log file per call.
//
// Each message opens the file for appending, writes, flushes and closes it, through a stream of
// its own, so messages of the window thread and the player thread never share a stream and each
// reaches the file in one write. A file that cannot be opened loses that message and nothing
// else.
//
// The host chooses, through the environment of the process:
//   SWF_PLAYER_TRACE      "0", "off" or "no" switches tracing off; anything else, or unset, leaves
//                         it on.
//   SWF_PLAYER_TRACE_DIR  the folder the log files go to; unset or empty means the current
//                         directory.
//   SWF_PLAYER_TRACE_MAX  a size in bytes: a file that would grow past it is renamed FILE.1
//                         (replacing the older one) and a new FILE begun, so the trace takes
//                         at most about twice that. Unset, 0 or not a number: no bound.
// Both are read at every message, so a host may change them while it runs.
#ifndef SWF_PLUGIN_DEBUGLOG_H
#define SWF_PLUGIN_DEBUGLOG_H

// The shell's trace file.
constexpr const char *kPlayerLog = "player.txt";

void debugLog(const char *fileName, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
