// The output paths: ANSI and AVATAR text interpreted for the caller
// (od_disp_emu, as screen files are shown), colour names between delimiters
// (od_disp_colour) and the colour-name parser. Input: one byte choosing the
// caller (bits 0-1: ASCII, ANSI, AVATAR, RIP; bit 2: UTF-8) and the text.
// The bytes sent to an ANSI or AVATAR caller, read back by our own
// interpreter, must draw the screen the library believes the caller sees.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/caps.h"
#include "doorlib/colour.h"
#include "doorlib/emu.h"
#include "doorlib/opendoor.h"
#include "doorlib/screen.h"
#include "doorlib/terminal.h"
#include "fuzz_support.h"
#include "program.h"

namespace {

// What the caller's terminal shows for a cell the library believes holds `c`:
// a byte that is a command to the terminal (form feed clears the screen) is
// sent as '?', and NUL draws an empty cell as a blank does.
od::Cell shown(od::Cell c, od::Emulation emulation) {
  if (c.ch < 32 && ((od::capabilities(emulation).command_bytes >> c.ch) & 1u)) c.ch = c.ch == 0 ? ' ' : '?';
  return c;
}

void compare_with_caller(od::Emulation emulation) {
  const std::string& sent = od_testing::caller().output();
  // Our reader takes AVATAR codes and the end-of-file mark in ANSI text too;
  // an ANSI terminal shows those bytes as glyphs. Such output is not compared.
  if (sent.find('\x1a') != std::string::npos) return;
  if (emulation == od::Emulation::kAnsi && sent.find_first_of("\x16\x19") != std::string::npos) return;
  od::Terminal replay;
  replay.set_emulation(emulation);
  od::EmuInterpreter reader;
  reader.feed(replay, sent.data(), sent.size());
  const od::Screen& want = od_testing::screen();
  const od::Screen& got = replay.screen();
  for (int r = 1; r <= od::Screen::kRows; ++r)
    for (int c = 1; c <= od::Screen::kCols; ++c)
      if (!od::same_look(shown(want.at(r, c), emulation), shown(got.at(r, c), emulation)))
        tw_fuzz::fail("the caller sees %02x/%02x at row %d column %d, the door believes %02x/%02x", got.at(r, c).ch,
                      got.at(r, c).attr, r, c, want.at(r, c).ch, want.at(r, c).attr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  od_testing::CallerOptions caller;
  caller.ansi = (mode & 3) == 1;
  caller.avatar = (mode & 3) == 2;
  caller.rip = (mode & 3) == 3;
  caller.utf8 = (mode & 4) != 0;
  tw_fuzz::fresh_program(caller);

  uint8_t attribute = 0;
  od::parse_colour_name(text, &attribute);
  tw_fuzz::run_door([&] {
    // Text past a NUL is another call's: a C string ends there.
    for (size_t at = 0; at <= text.size();) {
      size_t nul = text.find('\0', at);
      std::string piece = text.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
      od_disp_emu(piece.c_str(), true);
      at = nul == std::string::npos ? text.size() + 1 : nul + 1;
    }
    od_set_cursor(1, 1);
    od_get_key(false);  // sends what is pending, the cursor included
  });
  if (!caller.utf8 && (caller.ansi || caller.avatar))
    compare_with_caller(caller.avatar ? od::Emulation::kAvatar : od::Emulation::kAnsi);

  tw_fuzz::run_door([&] {
    od_disp_colour(text.c_str());
    od_printf("%s", text.c_str());
    od_get_key(false);
  });
  if (!caller.utf8 && (caller.ansi || caller.avatar))
    compare_with_caller(caller.avatar ? od::Emulation::kAvatar : od::Emulation::kAnsi);
  return 0;
}
