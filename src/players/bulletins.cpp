// The top-15 bulletins: the 15 richest players and the 15 BBSs with the
// highest average wealth, as plain text (.ASC) and with ANSI colour (.ANS),
// for the current tournament (TOP15) or the last one (LST15).
#include <cstdio>
#include <cstring>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "doorlib/opendoor.h"
#include "players/players.h"
#include "players/web_standings.h"

namespace players {

namespace {

// ---------------------------------------------------------------- banners
//
// Six rows: a framed heading with two rows of lettering on blue, its bottom
// edge joined with the lower strokes of the letters and flanked by two small
// caps, a double rule under it, and the title line.

constexpr int kPlayerFrameLeft = 15, kPlayerFrameRight = 67;
constexpr int kBbsFrameLeft = 21, kBbsFrameRight = 58;
constexpr int kRuleLeft = 5, kRuleRight = 75;

// One letter: its two rows in box-drawing strokes and the row of the frame's
// bottom edge beneath it, where 'v' marks a stroke that runs into the edge.
// Stroke codes: '-' 196, '|' 179, 'r' 218, '7' 191, 'L' 192, 'J' 217,
// 'T' 194, 'U' 193, 'E' 195, '3' 180.
struct Glyph {
  char ch;
  const char* top;
  const char* bottom;
  const char* edge;
};

constexpr Glyph kGlyphs[] = {
    {'T', "-T-", " | ", "=v="}, {'O', "r-7", "| |", "v=v"}, {'P', "r-7", "E-J", "v=="}, {'1', "-7", " |", "=v"},
    {'5', "|--", "L-7", "==v"}, {'L', "|  ", "|  ", "v=="}, {'A', "r-7", "E-3", "v=v"}, {'Y', "| |", "LTJ", "=v="},
    {'E', "r--", "E- ", "v=="}, {'R', "r-7", "ETJ", "vv="}, {'S', "r--", "L-7", "==v"}, {'B', "r-7 ", "E-U7", "v==v"},
};

unsigned char stroke(char c) {
  switch (c) {
    case '-':
      return 196;
    case '|':
      return 179;
    case 'r':
      return 218;
    case '7':
      return 191;
    case 'L':
      return 192;
    case 'J':
      return 217;
    case 'T':
      return 194;
    case 'U':
      return 193;
    case 'E':
      return 195;
    case '3':
      return 180;
    case '=':
      return 205;
    case 'v':
      return 207;
    default:
      return ' ';
  }
}

const Glyph* glyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == c) return &g;
  return nullptr;
}

// The three rows (top, bottom, edge) of a word set in the lettering, letters
// one column apart, words two columns apart, centred in `width` columns.
void letter(const char* text, int width, std::string rows[3]) {
  std::string plain[3];
  for (const char* p = text; *p; ++p) {
    // Gaps are blank in the lettering and plain edge beneath it.
    if (*p == ' ') {
      plain[0] += "  ";
      plain[1] += "  ";
      plain[2] += "==";
      continue;
    }
    const Glyph* g = glyph(*p);
    if (!g) continue;
    if (p != text && p[-1] != ' ') {
      plain[0] += ' ';
      plain[1] += ' ';
      plain[2] += '=';
    }
    plain[0] += g->top;
    plain[1] += g->bottom;
    plain[2] += g->edge;
  }
  int left = (width - static_cast<int>(plain[0].size())) / 2;
  for (int i = 0; i < 3; ++i) {
    char fill = i == 2 ? '=' : ' ';
    std::string line(static_cast<size_t>(left), fill);
    line += plain[i];
    line.resize(static_cast<size_t>(width), fill);
    rows[i].clear();
    for (char c : line) rows[i].push_back(static_cast<char>(stroke(c)));
  }
}

std::string at_column(int row, int column) {
  std::string s = "\x1b[" + std::to_string(row) + ";1H";
  if (column > 1) s += "\x1b[" + std::to_string(column - 1) + "C";
  return s;
}

std::string forward(int columns) { return "\x1b[" + std::to_string(columns) + "C"; }

std::string chars(unsigned char c, int n) { return std::string(static_cast<size_t>(n), static_cast<char>(c)); }

// The title without its version: "Tarnwick" of "Tarnwick v1.10".
std::string bare_title() {
  std::string t = core::kProgramName;
  size_t v = t.rfind(" v");
  return v == std::string::npos ? t : t.substr(0, v);
}

constexpr const char* kFrameColour = "\x1b[0;1;36m";
constexpr const char* kTopLetters = "\x1b[1;36;44m";
constexpr const char* kBottomLetters = "\x1b[0;36;44m";
constexpr const char* kBright = "\x1b[1;36m";
constexpr const char* kDim = "\x1b[0;36m";
constexpr const char* kWhite = "\x1b[1;37m";

const char* program_title() {
  return od_control.program_name.empty() ? core::kProgramName : od_control.program_name.c_str();
}

// ---------------------------------------------------------------- files

// Puts a bulletin in place; a failure is shown and logged, the old file stays.
bool finish(core::DosTextFile& b) {
  if (b.commit()) return true;
  core::report_file_error(core::FileStep::kWriting, b.path(), b.error());
  return false;
}

void ansi_rule(core::DosTextFile& b) {
  b.raw(std::string("\x1b[0;36m") + chars(196, 79));
  b.text("\n");
}

void plain_rule(core::DosTextFile& b) {
  b.raw(chars('-', 79));
  b.text("\n");
}

}  // namespace

std::string bulletin_banner(bool bbs, int set) {
  const int left = bbs ? kBbsFrameLeft : kPlayerFrameLeft;
  const int right = bbs ? kBbsFrameRight : kPlayerFrameRight;
  const int inner = right - left - 1;
  std::string rows[3];
  letter(bbs ? "TOP 15 BBS" : "TOP 15 PLAYERS", inner, rows);

  std::string s = "\x1b[40m\x1b[2J";
  // Row 1: the top edge of the frame.
  s += at_column(1, left) + kFrameColour;
  s += static_cast<char>(213) + chars(205, inner) + static_cast<char>(184);
  // Rows 2 and 3: the lettering between the bars.
  for (int r = 0; r < 2; ++r) {
    s += at_column(2 + r, left) + kFrameColour + static_cast<char>(179);
    s += (r == 0 ? kTopLetters : kBottomLetters) + rows[r];
    s += kFrameColour + std::string(1, static_cast<char>(179));
  }
  // Row 4: a cap, the bottom edge joined with the letters' strokes, a cap.
  std::string cap = std::string(1, static_cast<char>(213)) + static_cast<char>(205) + static_cast<char>(184);
  s += at_column(4, kRuleLeft) + kFrameColour + cap;
  s += forward(left - (kRuleLeft + 3));
  s += static_cast<char>(212) + rows[2] + static_cast<char>(190);
  s += forward((kRuleRight - 2) - (right + 1));
  s += cap;
  // Row 5: the double rule, joined with the caps, in alternating colours.
  std::string rule = std::string(1, static_cast<char>(212)) + static_cast<char>(205) + static_cast<char>(207) +
                     chars(205, kRuleRight - kRuleLeft + 1 - 6) + static_cast<char>(207) + static_cast<char>(205) +
                     static_cast<char>(190);
  s += at_column(5, kRuleLeft);
  for (size_t i = 0; i < rule.size(); ++i) {
    s += i % 2 == 0 ? kBright : kDim;
    s += rule[i];
  }
  // Row 6: the title, centred on the line.
  std::string what = bbs ? "BBS's " : "Players ";
  std::string when = set ? "Last " : "Current ";
  std::string title = "Top 15 " + bare_title() + " " + what + "in the " + when + "Tournament";
  int indent = (80 - static_cast<int>(title.size())) / 2;
  s += at_column(6, 1 + indent);
  s += kBright + std::string("Top 15 ") + kWhite + bare_title() + " " + what + kBright + "in the " + kWhite + when +
       kBright + "Tournament";
  s += "\x1b[0m\r\n";
  return s;
}

namespace {

std::string bulletin_path(int set, const char* kind, const char* ext) {
  return core::data_path(std::string(set ? "LST15" : "TOP15") + kind + "." + ext);
}

const char* tournament_word(int set) { return set ? "Last" : "Current"; }

// TOP15PLY / LST15PLY: the 15 richest players. The value is false when a
// file could not be written (reported).
core::Result<bool> write_player_bulletins(Context& ctx, int set) {
  core::DosTextFile plain(bulletin_path(set, "PLY", "ASC"));
  core::DosTextFile ansi(bulletin_path(set, "PLY", "ANS"));
  od_printf("`Cyan`Writing player score files ..");
  ansi.raw(bulletin_banner(false, set));
  plain.text("\n\n          *** Top 15 Players of the %s %s Game ***\n\n", tournament_word(set), program_title());
  ansi.text("\n  \x1b[0;1;37m%-5s %-20s %-10s %-35s\n", "Rank", "Player's Handle", "  Wealth", "     BBS Name");
  plain.text("  %-5s %-20s %-10s %-35s\n", "Rank", "Player's Handle", "  Wealth", "     BBS Name");
  ansi_rule(ansi);
  plain_rule(plain);
  // The 15 richest from the roster in file order: no need to sort it all.
  std::vector<RosterEntry> top = roster_top(ctx.roster, RosterOrder::kWealth, 15);
  int rank = 0;
  for (const RosterEntry& e : top) {
    core::Result<PlayerRecord> listed = listed_record(ctx, e);
    if (listed.halt) return {false, listed.halt};
    const PlayerRecord& rec = listed.value;
    ++rank;
    std::string bbs = core::BbsName(ctx.league(), rec.bbs_number);
    ansi.text("  \x1b[0;1;37m%3d   \x1b[0;36m%-20s \x1b[0;1;34m$\x1b[0;36m%10lu   \x1b[0;34m%-35.35s\n", rank,
              rec.handle, static_cast<unsigned long>(rec.wealth), bbs.c_str());
    plain.text("  %3d   %-20s $%10lu   %-35.35s\n", rank, rec.handle, static_cast<unsigned long>(rec.wealth),
               bbs.c_str());
    od_printf("`Cyan`.");
  }
  od_printf("`Cyan`\n\r");
  bool ok = finish(plain);
  ok = finish(ansi) && ok;
  return {ok, core::Halt()};
}

// TOP15BBS / LST15BBS: the 15 BBSs of the highest average wealth, from the
// BBS list. False when a file could not be written (reported).
bool write_bbs_bulletins(const Context& ctx, int set) {
  core::DosTextFile ansi(bulletin_path(set, "BBS", "ANS"));
  core::DosTextFile plain(bulletin_path(set, "BBS", "ASC"));
  od_printf("`Cyan`Writing new BBS score files ..");
  ansi.raw(bulletin_banner(true, set));
  plain.text("\n\n          *** Top 15 BBSs of the %s %s Game ***\n\n", tournament_word(set), program_title());
  ansi.text("\n  \x1b[0;1;37m%-5s %-35s %-15s %-15s\n", "Rank", "BBS Name", "Total Players", "Average Wealth");
  plain.text("  %-5s %-35s %-15s %-15s\n", "Rank", "BBS Name", "Total Players", "Average Wealth");
  ansi_rule(ansi);
  plain_rule(plain);
  int rank = 0;
  for (const BbsListEntry& b : ctx.bbs_list) {
    if (rank == 15) break;
    ++rank;
    std::string name = core::BbsName(ctx.league(), b.bbs_number);
    ansi.text("  \x1b[0;37m%3d   \x1b[0;36m%-35s %10ld        \x1b[0;34m$\x1b[0;36m%10ld \n", rank, name.c_str(),
              static_cast<long>(b.player_count), static_cast<long>(b.value));
    plain.text("  %3d   %-35s %10ld        $%10ld \n", rank, name.c_str(), static_cast<long>(b.player_count),
               static_cast<long>(b.value));
    od_printf("`Cyan`.");
  }
  od_printf("`Cyan`\n\r");
  bool ok = finish(ansi);
  return finish(plain) && ok;
}

}  // namespace

core::Result<bool> write_top15_bulletins(Context& ctx, int set) {
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {false, halt};
  od_printf("`Bright cyan`Creating Top 15 Bulletins for the Tournament.\n\r\n\r");
  // Each new file takes the place of the old one only once it is written whole.
  od_printf("`Cyan`Removing old files...\n\r");
  od_printf("`Cyan`Opening new player score bulletins ...\n\r");
  core::Result<bool> players = write_player_bulletins(ctx, set);
  if (players.halt) return players;
  bool ok = players.value;

  // Only sums are taken: the order does not matter.
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {false, halt};
  od_printf("`Cyan`Calculating top BBSs...\n\r");
  build_bbs_list(ctx, true);
  od_printf("`Cyan`Opening new BBS score files...\n\r");
  ok = write_bbs_bulletins(ctx, set) && ok;

  od_printf("`Cyan`Closing all files...\n\r");
  if (!ok) {
    od_printf("`bright red`Some score files could not be written: the old ones are kept.\n\r");
    return {false, core::Halt()};
  }
  od_printf("`Cyan`All finished creating score files\n\r");
  // The web pages follow the current standings only.
  if (set != 0) return {true, core::Halt()};
  return write_web_standings(ctx);
}

}  // namespace players
