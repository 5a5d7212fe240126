// Screen files and scrambled screen libraries. Input: a screen file,
// kPartSeparator, a library file. The screen file is shown as QAX_1.ANS; the
// library, as QAX_ANS.ART and QAX_ASC.ART, shows its first screen. A screen
// file that ARTLIB takes must show the same from the library ARTLIB builds.
#include "core/screens.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/opendoor.h"
#include "doorlib/screen.h"
#include "fuzz_support.h"
#include "program.h"
#include "tools/artlib/artlib.h"

namespace {

od::Screen show_file(const std::string& dir, const std::string& bytes) {
  tw_fuzz::write_file(dir + "QAX_1.ANS", bytes);
  tw_fuzz::run_door([] { core::show_screen("QAX_1"); });
  return od_testing::screen();
}

void show_library(const std::string& dir, const std::string& bytes) {
  artlib::Library lib = artlib::parse_library(bytes, artlib::Kind::kAns);
  std::string name = lib.screens.empty() ? "QAX_2" : lib.screens.front().name;
  tw_fuzz::write_file(dir + "QAX_ANS.ART", bytes);
  tw_fuzz::run_door([&] { core::show_library_screen(name.c_str(), "ANS"); });
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od_testing::attach_memory_caller(plain);
  tw_fuzz::write_file(dir + "QAX_ASC.ART", bytes);
  tw_fuzz::run_door([&] { core::show_library_screen(name.c_str(), "ASC"); });
}

// ARTLIB's library of the screen file shows what the loose file shows.
// ARTLIB reads ANSI art: text and whole escape sequences (ESC [, at most 32
// parameter bytes, a final byte) before the end mark ^Z. AVATAR codes, whose
// arguments may be any byte, and a broken sequence (which swallows bytes, an
// end mark or line end among them) are not its business: the door shows
// them from a loose file only.
bool plain_ansi_art(const std::string& bytes) {
  std::string art = bytes.substr(0, bytes.find('\x1a'));
  if (art.find_first_of("\x16\x19") != std::string::npos) return false;
  for (size_t i = 0; i < art.size(); ++i) {
    if (art[i] != '\x1b') continue;
    if (++i >= art.size() || art[i] != '[') return false;
    size_t params = 0;
    while (++i < art.size() && art[i] >= 0x20 && art[i] <= 0x3F) ++params;
    if (i >= art.size() || art[i] < 0x40 || art[i] > 0x7E || params > 32) return false;
  }
  return true;
}

void compare_with_artlib(const std::string& bytes, const od::Screen& loose) {
  if (!plain_ansi_art(bytes)) return;
  artlib::Library lib;
  lib.kind = artlib::Kind::kAns;
  artlib::Screen s;
  s.name = "QAX_1";
  std::string error;
  if (!artlib::screen_lines(bytes, lib.kind, &s.lines, &error)) return;
  lib.screens.push_back(s);
  std::string encoded = artlib::encode_library(lib);
  artlib::Library back = artlib::parse_library(encoded, lib.kind);
  if (back.screens.size() != 1 || back.screens[0].lines != s.lines)
    tw_fuzz::fail("ARTLIB does not read back its lines");

  tw_fuzz::fresh_program();
  tw_fuzz::write_file(tw_fuzz::data_dir() + "QAX_ANS.ART", encoded);
  tw_fuzz::run_door([] { core::show_screen("QAX_1"); });
  const od::Screen& from_library = od_testing::screen();
  for (int r = 1; r <= od::Screen::kRows; ++r)
    for (int c = 1; c <= od::Screen::kCols; ++c)
      if (!od::same_look(from_library.at(r, c), loose.at(r, c)))
        tw_fuzz::fail("the library shows row %d column %d otherwise than the file", r, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 2);
  tw_fuzz::fresh_program();
  const std::string dir = tw_fuzz::data_dir();
  od::Screen loose = show_file(dir, parts[0]);
  show_library(dir, parts[1]);
  compare_with_artlib(parts[0], loose);
  return 0;
}
