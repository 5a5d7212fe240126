// KIT_PICTURES: plays short visits on an installed door folder and saves
// what the caller sees at a few places as flat .ANS files (code page 437,
// one cursor position per row), for an ANSI renderer to turn into pictures:
// the main menu with the door's text over its art, the credits, the rules,
// the game title with its question window, a freshly dealt board, the text
// board an ANSI caller switches to with T, and the text board of a
// plain-ASCII caller. Then it adds a few sample players of a three-BBS league
// and runs BULLETINS, and copies the web standings page it writes
// (web-standings.html) for a browser to take a picture of.
//
// Usage: kit_pictures <door folder> <out folder>
// The door folder should be fresh (no player yet); it is left with sample
// players, a league file and one player with a saved game.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

#include "harness/pty_harness.h"
#include "players/record.h"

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

// The sysop's local visit with an ANSI screen. Returns false when a screen
// did not come.
bool ansi_visit(const std::string& door, const std::string& out) {
  tw_harness::Options o;
  o.argv = {door + "/QAX_FC", "-L", "-C"};  // code page 437 bytes, as a BBS terminal takes them
  o.cwd = door;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  Harness h(o);
  if (!expect(h, "Please enter your name:")) return false;
  h.send("Sysop\r");
  std::string where = settle(h, {"Would you like to join the Tournament", "Which:"});
  if (where.empty()) return expect(h, "Which:");
  if (where != "Which:") {
    h.send("Y");
    if (!expect(h, "Please enter the handle you want to use:")) return false;
    h.send("The Sysop\r");
    if (!expect(h, "read the instructions")) return false;
    h.send("N");
    if (!expect(h, "Which:")) return false;
  }
  bool ok = save(h, out, "main-menu");
  // The credits and the rules from the information submenu.
  h.send("I");
  if (!expect(h, "Which [Q]:")) return false;
  h.send("I");
  if (!expect(h, "Press any key to continue")) return false;
  ok = save(h, out, "credits") && ok;
  h.send(" ");
  if (!expect(h, "Which [Q]:")) return false;
  h.send("R");
  if (!expect(h, "Press any key to continue")) return false;
  ok = save(h, out, "rules") && ok;
  h.send(" ");
  if (!expect(h, "Which [Q]:")) return false;
  h.send("Q");
  if (!expect(h, "Which:")) return false;

  h.send("P");
  if (!expect(h, "Do you need instructions")) return false;
  ok = save(h, out, "game-title") && ok;
  h.send("N");
  std::string board = settle(h, {"KEYS:", "continue your saved game"});
  if (board == "continue your saved game") {
    h.send("N");
    board = settle(h, {"KEYS:"});
  }
  if (board.empty()) return expect(h, "KEYS:");
  ok = save(h, out, "board") && ok;
  // T: the text board; T again: the card pictures.
  h.send("T");
  if (!expect(h, "T) card pictures")) return false;
  ok = save(h, out, "text-board") && ok;
  h.send("T");
  if (!expect(h, "T)ext")) return false;
  // Leave tidily: the game is saved, the door says goodbye.
  h.send("Q");
  if (expect(h, "ave or")) {
    h.send("S");
    if (expect(h, "Come back when you want to continue.")) h.send(" ");
    if (expect(h, "Which:")) h.send("Q");
    if (expect(h, "Press any key to continue")) h.send(" ");
  }
  h.wait_exit(5000);
  return ok;
}

// The same sysop as a plain-ASCII caller of a stdio door: the saved game on
// the text board, one move played.
bool plain_visit(const std::string& door, const std::string& out) {
  std::string drop = door + "/plain";
  fs::create_directories(drop);
  std::ofstream(drop + "/DOOR32.SYS", std::ios::binary)
      << "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nSysop\r\nSysop\r\n10\r\n60\r\n0\r\n1\r\n";
  tw_harness::Options o;
  o.argv = {door + "/QAX_FC", "-N", "1", "-D", drop + "/DOOR32.SYS"};
  o.cwd = door;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  o.transport = tw_harness::Transport::kPipes;
  Harness h(o);
  if (!expect(h, "Which:")) return false;
  h.send("P");
  if (!expect(h, "Do you need instructions")) return false;
  h.send("N");
  if (!expect(h, "continue your saved game")) return false;
  h.send("Y");
  if (!expect(h, "KEYS:")) return false;
  h.send("1A");  // the top card of column 1 to free cell A
  if (!expect(h, "Move: 1 to A")) return false;
  bool ok = save(h, out, "text-board-plain");
  h.hang_up();
  h.wait_exit(5000);
  return ok;
}

// Sample players of the three BBSs of the sample league file, then BULLETINS.
bool web_standings(const std::string& door, const std::string& out) {
  struct Sample {
    const char* handle;
    int16_t bbs;
    uint32_t wealth;
  } samples[] = {{"Lighthouse Keeper", 1, 4210},
                 {"Salty", 2, 3975},
                 {"Tarn <Troll> & Co", 3, 3560},
                 {"Gull", 1, 2890},
                 {"Quartermaster", 2, 2415},
                 {"Valley \"Ren\x82\"", 3, 1980},
                 {"Deckhand", 1, 1260},
                 {"Fog Horn", 2, 845},
                 {"Moss", 3, 310}};
  // The players of the visits belong to this BBS, number 2 of the sample league.
  std::string file = door + "/PLAYER.DAT";
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int16_t n = 0;
  for (size_t at = 0; at + players::kPlayerRecordSize <= bytes.size(); at += players::kPlayerRecordSize, ++n) {
    uint8_t* record = reinterpret_cast<uint8_t*>(&bytes[at]);
    players::PlayerRecord r;
    players::unpack_player(record, &r);
    if (r.bbs_number == 0) r.bbs_number = 2;
    players::pack_player(r, record);
  }
  std::ofstream player_file(file, std::ios::binary | std::ios::trunc);
  player_file.write(bytes.data(),
                    static_cast<std::streamsize>(n) * static_cast<std::streamsize>(players::kPlayerRecordSize));
  for (const Sample& s : samples) {
    players::PlayerRecord r;
    core::set_field(r.handle, sizeof r.handle, s.handle);
    core::set_field(r.real_name, sizeof r.real_name, s.handle);
    r.bbs_number = s.bbs;
    r.wealth = s.wealth;
    r.record_number = n++;
    uint8_t bytes[players::kPlayerRecordSize];
    players::pack_player(r, bytes);
    player_file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  player_file.close();
  fs::copy_file(door + "/INTERBBS.CFG.SAMPLE", door + "/INTERBBS.CFG", fs::copy_options::overwrite_existing);

  tw_harness::Options o;
  o.argv = {door + "/QAX_FC", "BULLETINS"};
  o.cwd = door;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  Harness h(o);
  int code = h.wait_exit(20000);
  if (code != 0 || !fs::exists(door + "/WEB/top15.html")) {
    std::fprintf(stderr, "kit_pictures: BULLETINS ended with %d; the screen was:\n%s\n", code, h.screen_text().c_str());
    return false;
  }
  fs::copy_file(door + "/WEB/top15.html", out + "/web-standings.html", fs::copy_options::overwrite_existing);
  return true;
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
  bool ok = ansi_visit(door, out);
  ok = plain_visit(door, out) && ok;
  ok = web_standings(door, out) && ok;
  return ok ? 0 : 1;
}
