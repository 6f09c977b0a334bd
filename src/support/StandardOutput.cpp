#include "support/StandardOutput.h"

#include "support/SignalHandler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

// Set while handOverStandardOutput flushes: the buffer then only moves its
// bytes into C stdio. Per thread, so the signal path always flushes fully.
thread_local bool handOverOnly = false;

class StandardOutputBuffer : public std::streambuf {
public:
  StandardOutputBuffer() { setp(space, space + sizeof space); }

protected:
  int_type overflow(int_type c) override {
    if (!moveOut())
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Large chunks (the output gate's collected bytes) go to C stdio without
  // another copy.
  std::streamsize xsputn(const char *text, std::streamsize count) override {
    if (count < static_cast<std::streamsize>(sizeof space / 2))
      return std::streambuf::xsputn(text, count);
    if (!moveOut())
      return 0;
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), stdout));
  }
  int sync() override {
    if (!moveOut())
      return -1;
    if (handOverOnly)
      return 0;
    return std::fflush(stdout) == 0 ? 0 : -1;
  }

private:
  bool moveOut() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    const bool written = count == 0 || std::fwrite(pbase(), 1, count, stdout) == count;
    setp(space, space + sizeof space);
    return written;
  }

  char space[1 << 16];
};

} // namespace

bool standardOutputIsTerminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

void bufferStandardOutput() {
  // Deliberately never freed: std::cout may be written until the very end,
  // and what it holds at exit leaves through the flush below.
  // On a terminal C stdio writes line by line, as a person watching needs.
  static StandardOutputBuffer *buffer = nullptr;
  if (buffer || standardOutputIsTerminal())
    return;
  buffer = new StandardOutputBuffer();
  std::cout.rdbuf(buffer);
  std::atexit([] { std::cout.flush(); });
}

std::ostream &endLine(std::ostream &out) {
  out.put('\n');
  return flushForTerminal(out);
}

std::ostream &flushForTerminal(std::ostream &out) {
  if (&out != &std::cout || standardOutputIsTerminal())
    out.flush();
  return out;
}

void writeProgress(std::ostream &out, std::string_view text) {
  const std::streamsize count = static_cast<std::streamsize>(text.size());
  if (&out == &std::cout && out.rdstate() == std::ios_base::goodbit && !out.tie() &&
      !(out.flags() & std::ios_base::unitbuf)) {
    // A collecting gate means no terminal: nothing to flush.
    const std::streamsize taken = appendToOutputGate(text);
    if (taken == count)
      return;
    if (taken >= 0) {
      out.setstate(std::ios_base::badbit);
      return;
    }
  }
  if (!out.good())
    return;
  if (out.tie())
    out.tie()->flush();
  if (out.rdbuf()->sputn(text.data(), count) != count)
    out.setstate(std::ios_base::badbit);
  if (out.flags() & std::ios_base::unitbuf)
    out.flush();
  flushForTerminal(out);
}

void flushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

void handOverStandardOutput() {
  handOverOnly = true;
  std::cout.flush();
  handOverOnly = false;
}
