// The screen libraries: screen names, screen lines as library lines, the
// library file read and written.
#include "tools/artlib/artlib.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/screens.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace artlib {

namespace {

// A piece of a long line, leaving room for the blank store_line may add.
constexpr size_t kPieceMax = core::kLibraryLineMax - 1;

// Formats a byte as in "0x1B"; five bytes with the NUL fit buf.
std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The first byte of `line` that a library cannot hold, or -1.
int unstorable_byte(const std::string& line) {
  // Each byte is tested alone with core::line_storable; the result is the byte as 0..255, so -1
  // cannot clash with a real byte.
  for (char c : line) {
    if (!core::line_storable(std::string(1, c))) return static_cast<unsigned char>(c);
  }
  return -1;
}

// Marks where a stream of ANSI/AVATAR/RIP bytes may be cut into library
// lines: not inside an escape or AVATAR sequence, and not right after a
// blank (the door drops trailing blanks of every library line).
// cut_ok[i] is true when the text may be cut before byte i.
std::vector<bool> cut_points(const std::string& s) {
  // The states are plain text, just after ESC, inside an ESC [ sequence until a final byte
  // 0x40..0x7E, after a byte 22 awaiting its command, and counting argument bytes. Byte 25 takes
  // two argument bytes; after 22, command 1 takes one and command 8 takes two, and any other
  // command ends the sequence at once.
  enum class St { kText, kEsc, kCsi, kAvtCommand, kAvtArgs };
  std::vector<bool> ok(s.size() + 1, false);
  St st = St::kText;
  int args = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    switch (st) {
      case St::kText:
        if (b == 27) {
          st = St::kEsc;
        } else if (b == 25) {
          st = St::kAvtArgs;
          args = 2;
        } else if (b == 22) {
          st = St::kAvtCommand;
        }
        break;
      case St::kEsc:
        st = b == '[' ? St::kCsi : St::kText;
        break;
      case St::kCsi:
        if (b >= 0x40 && b <= 0x7E) st = St::kText;
        break;
      case St::kAvtCommand:
        if (b == 1) {
          st = St::kAvtArgs;
          args = 1;
        } else if (b == 8) {
          st = St::kAvtArgs;
          args = 2;
        } else {
          st = St::kText;
        }
        break;
      case St::kAvtArgs:
        if (--args == 0) st = St::kText;
        break;
    }
    // A gap opens only after a byte that leaves the text state and is not a blank. In "ab ESC[1m"
    // the gaps after a, b and m are open; the gap after the blank and those inside the sequence
    // are not.
    ok[i + 1] = st == St::kText && b != ' ';
  }
  return ok;
}

std::string line_label(size_t n) { return "line " + std::to_string(n); }

}  // namespace

const char* kind_text(Kind kind) {
  switch (kind) {
    case Kind::kRip:
      return "RIP";
    case Kind::kAns:
      return "ANS";
    case Kind::kAsc:
      return "ASC";
  }
  return "ASC";
}

static bool kind_from_text(const std::string& text, Kind* kind) {
  for (Kind k : {Kind::kRip, Kind::kAns, Kind::kAsc}) {
    if (core::iequals(text, kind_text(k))) {
      *kind = k;
      return true;
    }
  }
  return false;
}

bool kind_of_file(const std::string& path, Kind* kind) {
  std::string ext = fs::path(path).extension().string();
  // The extension must be a dot and three letters: "TITLE.ans" gives kAns, "TITLE.ansi" gives
  // false.
  return ext.size() == 4 && kind_from_text(ext.substr(1), kind);
}

bool kind_of_library(const std::string& path, Kind* kind) {
  fs::path p(path);
  if (!core::iequals(p.extension().string(), ".ART")) return false;
  std::string stem = p.stem().string();
  return stem.size() >= 3 && kind_from_text(stem.substr(stem.size() - 3), kind);
}

bool check_name(const std::string& name, std::string* error) {
  if (name.empty()) {
    *error = "a screen needs a name";
    return false;
  }
  if (name.size() > core::kLibraryNameMax) {
    *error = "screen name \"" + name + "\" is longer than " + std::to_string(core::kLibraryNameMax) + " characters";
    return false;
  }
  for (char c : name) {
    // Control bytes (below 32, and 127) are rejected before the library check, so the message
    // names the real reason.
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      *error = "screen name \"" + name + "\" holds a control character";
      return false;
    }
  }
  if (!core::line_storable(name)) {
    *error = "screen name \"" + name + "\" cannot be stored in a screen library";
    return false;
  }
  return true;
}

std::string store_line(const std::string& plain) {
  std::string s = core::scramble_line(plain);
  // parse_library takes any line starting with "@#" as a new screen's header, so such a line is
  // scrambled again with a blank added, which the door drops when reading.
  if (s.size() >= 2 && s[0] == '@' && s[1] == '#') s = core::scramble_line(plain + " ");
  return s;
}

bool screen_lines(const std::string& bytes, Kind kind, std::vector<std::string>* lines, std::string* error) {
  lines->clear();
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  // A NUL would end the line early when the door shows it; on the PC it
  // draws an empty cell, which a blank does too.
  std::replace(text.begin(), text.end(), '\0', ' ');

  if (kind == Kind::kAsc) {
    size_t number = 0;
    size_t start = 0;
    // A text ending in LF yields no empty last line; an empty text yields no lines at all.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      ++number;
      // CR before LF and trailing blanks are dropped, since the door ends every plain line with CR
      // LF itself.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t keep = line.find_last_not_of(' ');
      line.resize(keep == std::string::npos ? 0 : keep + 1);
      int bad = unstorable_byte(line);
      if (bad >= 0) {
        *error = line_label(number) + ": byte " + hex_byte(static_cast<unsigned char>(bad)) +
                 " cannot be stored in a screen library";
        return false;
      }
      // The length limit applies to the stored form from store_line, not to the plain text.
      if (store_line(line).size() > core::kLibraryLineMax) {
        *error = line_label(number) + " is longer than " + std::to_string(core::kLibraryLineMax) + " bytes";
        return false;
      }
      lines->push_back(line);
    }
    return true;
  }

  if (kind == Kind::kAns) {
    // As the door shows a loose file: a bare LF ends a line as CR LF does.
    std::string fixed;
    fixed.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
      // Only an LF without a CR before it gets one, so CR LF pairs stay single.
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) fixed.push_back('\r');
      fixed.push_back(text[i]);
    }
    text.swap(fixed);
  }

  std::vector<bool> cut_ok = cut_points(text);
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    // Here each line keeps its LF, since ANSI and RIP lines carry their own line ends.
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    ++number;
    std::string line = text.substr(start, end - start);
    int bad = unstorable_byte(line);
    if (bad >= 0) {
      *error = line_label(number) + ": byte " + hex_byte(static_cast<unsigned char>(bad)) +
               " cannot be stored in a screen library";
      return false;
    }
    // line is never empty here, as start < size. Only the last line can lack an LF, and the door
    // would drop its trailing blanks.
    if (lf == std::string::npos && line.back() == ' ') {
      *error = line_label(number) + " (the last) ends in blanks without a line end; a screen library would drop them";
      return false;
    }
    // Long lines become several library lines; the door shows them one
    // after the other, so the picture does not change.
    size_t piece = start;
    while (store_line(text.substr(piece, end - piece)).size() > core::kLibraryLineMax) {
      // The first try is kPieceMax bytes ahead, but never past end - 1, so the rest of the line is
      // never empty; from there it moves back to the nearest open gap.
      size_t cut = std::min(end - 1, piece + kPieceMax);
      while (cut > piece && !cut_ok[cut]) --cut;
      if (cut == piece) {
        *error = line_label(number) + " is longer than " + std::to_string(core::kLibraryLineMax) +
                 " bytes and has no place where it can be split";
        return false;
      }
      lines->push_back(text.substr(piece, cut - piece));
      piece = cut;
    }
    lines->push_back(text.substr(piece, end - piece));
    start = end;
  }
  return true;
}

std::string encode_library(const Library& library) {
  std::string out;
  for (const Screen& s : library.screens) {
    // The name goes through scramble_line directly, behind the "@#" marker, while lines go through
    // store_line.
    out += "@#" + core::scramble_line(s.name) + "\r\n";
    // Screens read from a library write back their stored lines unchanged; screens from files are
    // stored anew from their plain lines.
    if (!s.stored.empty()) {
      for (const std::string& l : s.stored) out += l + "\r\n";
    } else {
      for (const std::string& l : s.lines) out += store_line(l) + "\r\n";
    }
  }
  return out;
}

Library parse_library(const std::string& bytes, Kind kind) {
  Library lib;
  lib.kind = kind;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    // end excludes the LF, and a CR before it is popped below, so LF and CR LF endings both work
    // and a final line without LF is still read.
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(start, end - start);
    start = lf == std::string::npos ? bytes.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line[0] == '@' && line[1] == '#') {
      Screen s;
      s.name = core::cut(core::unscramble_line(line.substr(2)), core::kLibraryNameMax);
      lib.screens.push_back(s);
      continue;
    }
    // Lines before the first header belong to no screen; they are only counted.
    if (lib.screens.empty()) {
      ++lib.stray_lines;
      continue;
    }
    // An over-long line is counted and cut before unscrambling, as the door shows it, while stored
    // keeps the full original line.
    if (line.size() > core::kLibraryLineMax) ++lib.long_lines;
    Screen& s = lib.screens.back();
    s.lines.push_back(core::unscramble_line(core::cut(line, core::kLibraryLineMax)));
    s.stored.push_back(line);
  }
  return lib;
}

std::string screen_file_bytes(const Screen& screen, Kind kind) {
  std::string out;
  for (const std::string& l : screen.lines) {
    out += l;
    if (kind == Kind::kAsc) out += "\r\n";
  }
  return out;
}

}  // namespace artlib
