// KIT_PICTURES: plays a short local visit on an installed door folder and
// saves what the caller sees at a few places as flat .ANS files (code page
// 437, one cursor position per row), for an ANSI renderer to turn into
// pictures: the main menu with the door's text over its art, the game title
// with its question window, and a freshly dealt board.
//
// Usage: kit_pictures <door folder> <out folder>
// The door folder should be fresh (no player yet); the visit leaves one
// player with a saved game behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

#include "harness/pty_harness.h"

namespace fs = std::filesystem;
using tw_harness::Harness;

namespace {

std::string flat_ansi(const Harness& h) {
  static std::map<unsigned, unsigned char> to_cp437;
  if (to_cp437.empty()) {
    for (int b = 255; b >= 1; --b)
      to_cp437[tw_harness::cp437_glyph(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    to_cp437[0x20] = ' ';
  }
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out = "\x1b[0m\x1b[2J";
  int last = -1;
  for (int r = 1; r <= 25; ++r) {
    out += "\x1b[" + std::to_string(r) + ";1H";
    for (int c = 1; c <= (r == 25 ? 79 : 80); ++c) {
      int a = h.pc_attr(r, c) & 0x7F;
      if (a != last) {
        out += "\x1b[0;" + std::string(a & 8 ? "1;" : "") + "3" + std::to_string(kAnsi[a & 7]) + ";4" +
               std::to_string(kAnsi[(a >> 4) & 7]) + "m";
        last = a;
      }
      auto it = to_cp437.find(h.screen().code_point(r, c));
      out += static_cast<char>(it == to_cp437.end() ? '?' : it->second);
    }
  }
  out += "\x1b[0m";
  return out;
}

bool save(const Harness& h, const std::string& folder, const std::string& name) {
  std::ofstream f(folder + "/" + name + ".ANS", std::ios::binary | std::ios::trunc);
  std::string bytes = flat_ansi(h);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Waits until one of the texts is on the screen and no more output comes.
// Returns the text found, "" on time-out.
std::string settle(Harness& h, std::initializer_list<const char*> texts) {
  for (int waited = 0; waited < 15000; waited += 100) {
    for (const char* t : texts) {
      if (!h.contains(t)) continue;
      for (int i = 0; i < 50; ++i) {
        size_t before = h.raw_output().size();
        if (!h.pump(200) || h.raw_output().size() == before) break;
      }
      return t;
    }
    if (!h.pump(100) && h.finished()) break;
  }
  return "";
}

bool expect(Harness& h, const char* text) {
  if (!settle(h, {text}).empty()) return true;
  std::fprintf(stderr, "kit_pictures: \"%s\" did not come; the screen was:\n%s\n", text, h.screen_text().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kit_pictures <door folder> <out folder>\n");
    return 2;
  }
  std::string door = fs::absolute(argv[1]).string();
  std::string out = fs::absolute(argv[2]).string();
  fs::create_directories(out);

  tw_harness::Options o;
  o.argv = {door + "/QAX_FC", "-L", "-C"};  // code page 437 bytes, as a BBS terminal takes them
  o.cwd = door;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  Harness h(o);
  if (!expect(h, "Please enter your name:")) return 1;
  h.send("Sysop\r");
  std::string where = settle(h, {"Would you like to join the Tournament", "Which:"});
  if (where.empty()) return expect(h, "Which:") ? 0 : 1;
  if (where != "Which:") {
    h.send("Y");
    if (!expect(h, "Please enter the handle you want to use:")) return 1;
    h.send("The Sysop\r");
    if (!expect(h, "read the instructions")) return 1;
    h.send("N");
    if (!expect(h, "Which:")) return 1;
  }
  bool ok = save(h, out, "main-menu");
  h.send("P");
  if (!expect(h, "Do you need instructions")) return 1;
  ok = save(h, out, "game-title") && ok;
  h.send("N");
  std::string board = settle(h, {"KEYS:", "continue your saved game"});
  if (board == "continue your saved game") {
    h.send("N");
    board = settle(h, {"KEYS:"});
  }
  if (board.empty()) return expect(h, "KEYS:") ? 0 : 1;
  ok = save(h, out, "board") && ok;
  // Leave tidily: the game is saved, the door says goodbye.
  h.send("Q");
  if (expect(h, "ave or")) {
    h.send("S");
    if (expect(h, "Come back when you want to continue.")) h.send(" ");
    if (expect(h, "Which:")) h.send("Q");
    if (expect(h, "Press any key to continue")) h.send(" ");
  }
  h.wait_exit(5000);
  return ok ? 0 : 1;
}
