// The process's standard streams: made safe at start (and those reserved then known to
// the output file, which refuses them), checked at the end by the modes whose result is
// what they print.
#pragma once

namespace quorvex {

// Gives each of standard input, output and error that the process was started without
// (on POSIX: descriptor 0, 1 or 2 closed) the null device, opened to read and write, so
// that no file the tool opens later can take its number and receive what is meant for
// the stream. Call it first, before anything is opened or printed. Remembers which were
// closed. Windows: descriptors are not handed out lowest first onto the standard handles,
// so nothing needs reserving; a process started without a standard output handle
// (GetStdHandle gives none) counts as one whose standard output was closed.
// POSIX: also ignores SIGXFSZ, so that a write beyond the file size limit fails and is
// reported instead of ending the process.
void ReserveStandardStreams();

#ifndef _WIN32
// Whether descriptor is a standard stream (0, 1 or 2) that the process was started
// without, and so holds the null device ReserveStandardStreams gave it.
bool ReservedAtStart(int descriptor);
#endif

// Flushes standard output and tells whether everything written to it arrived: false when
// it was closed at start (what was printed went to the null device), or when a write or
// the flush failed.
bool FinishStandardOutput();

}  // namespace quorvex
