#ifndef VORN_SUPPORT_STANDARDOUTPUT_H
#define VORN_SUPPORT_STANDARDOUTPUT_H

#include <ostream>
#include <string_view>

// Progress output is flushed only where someone needs it: line by line when
// standard output is a terminal; otherwise at the verdict, before another
// writer (standard error is tied to standard output, child processes call
// flushStandardOutput) and in the signal path. The bytes stay the same.

// Whether standard output is a terminal (asked once per process).
bool standardOutputIsTerminal();

// When standard output is no terminal, gives std::cout a buffer of its own
// in front of C stdio's (each write through C stdio takes a lock); its flush
// flushes both. Call once, before anything wraps std::cout's buffer.
void bufferStandardOutput();

// Ends a progress line; flushes it when standard output is a terminal.
std::ostream &endLine(std::ostream &out);

// Flushes a partial progress line when standard output is a terminal.
std::ostream &flushForTerminal(std::ostream &out);

// Writes `text` as out.write would (nothing once the stream has failed,
// badbit when its buffer takes less), then flushes like flushForTerminal.
// For progress lines printed millions of times: no sentry, no formatting.
void writeProgress(std::ostream &out, std::string_view text);

// Flushes standard output, the C++ stream and C stdio both.
void flushStandardOutput();

// Moves what std::cout holds into C stdio's buffer without writing it out:
// before code that prints through C stdio itself.
void handOverStandardOutput();

#endif
