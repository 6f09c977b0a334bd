#ifndef VORN_SUPPORT_SIGNALHANDLER_H
#define VORN_SUPPORT_SIGNALHANDLER_H

#include <ios>
#include <string_view>

// SIGTERM, SIGINT and SIGHUP end the run with "\nInterrupted...\n", the
// statistics table (unless --no-stats) and the signal number as exit code.
//
// No work happens in an asynchronous handler: the signals are blocked in every
// thread and one thread waits for them. Standard output is routed through a
// gate, so that once a signal is being handled the main thread blocks at its
// next write instead of interleaving with the table.

// Blocks the signals and starts the waiting thread. Call first in main,
// before any other thread exists (threads inherit the blocked mask).
void installSignalHandlers();

// Writes `text` to the gate in front of std::cout directly, for progress
// lines: answers the bytes taken, or -1, having written nothing, when
// std::cout writes elsewhere or the gate passes writes straight on (a
// terminal).
std::streamsize appendToOutputGate(std::string_view text);

// Writes the interruption report, terminates registered child process groups
// on SIGTERM, and ends the process with signo. Never returns.
[[noreturn]] void handleSignal(int signo);

// Flushes standard output. Answers false, after a message on standard error,
// when some output could not be written: the run then has failed. (A write to
// a closed pipe ends the process at once, with exit code 1; so does the
// waiting thread, which looks about every quarter second, when the reader of
// an output pipe or socket is gone while nothing is being written.)
bool finishStandardOutput();

// Called when the run is over: a signal arriving from now on no longer
// reports (the run's output is complete), and one being reported finishes
// before the process exits.
void closeSignalHandling();

#endif
