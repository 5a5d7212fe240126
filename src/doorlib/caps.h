// What each terminal emulation can do, as a table. The encoder reads these
// tables and never asks which emulation it is talking to.
#pragma once

#include <cstdint>
#include <string>

namespace od {

// kPlain: a file or pipe rather than a terminal (a batch run's output to
// cron's mail): text lines only, no clears, no control bytes.
enum class Emulation { kAscii, kAnsi, kAvatar, kPlain };

// A cursor move of n cells in one direction: a counted code ("ESC [ n A",
// the count left out for one cell) or a one-cell code sent n times.
struct StepCode {
  const char* counted = nullptr;  // prefix of the counted form, nullptr when there is none
  char final = 0;                 // its final byte
  const char* single = nullptr;   // the one-cell code, nullptr when there is none
};

enum class GotoForm { kNone, kDecimal, kBinary };  // ESC [ r ; c H, or ^V ^H r c
enum class AttrForm { kNone, kSgr, kPcByte };      // ESC [ ... m, or ^V ^A a (^V ^B for blink)

struct Capabilities {
  Emulation emulation;
  // Cursor positioning. Without it the terminal is a teletype: text goes
  // out in the order it is written and nothing can be redrawn in place.
  bool addressable;
  StepCode up, down, left, right;
  GotoForm go;
  AttrForm attr;
  const char* clear;       // clears the screen
  bool clear_homes;        // ...and puts the cursor in the top-left corner
  int clear_attr;          // the attribute a clear leaves in force, -1: it keeps the one in force
  const char* erase_eol;   // clears to the end of the line in the background in force, or nullptr
  const char* repeat;      // "code c n" repeats byte c n times, or nullptr
  uint32_t command_bytes;  // bit b set: byte b (below 32) is a command to the terminal, never a glyph
  bool stream;             // a plain text stream: line ends are "\n" alone, CR, BS and BEL are not sent
  // A line feed may move the cursor down. It is sent only right after a
  // carriage return (a BBS that turns every LF into CR LF changes nothing
  // then) and only onto rows the caller's screen has (where no terminal
  // scrolls). Backspace never moves the cursor: the emulation's own left
  // move does.
  bool line_feed_down;
  const char* reset_attr;  // the terminal's own default colours, for the end of a run; nullptr: attribute 7
};

const Capabilities& capabilities(Emulation e);

// Bytes that change the terminal's attribute from `from` (unknown when
// !from_known) to `to`; empty when nothing needs sending. The shortest
// form the emulation allows.
std::string attribute_change(const Capabilities& caps, bool from_known, uint8_t from, uint8_t to);

}  // namespace od
