#include "tools/artlib/artlib.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <system_error>

#include "core/screens.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace artlib {

namespace {

// A piece of a long line, leaving room for the blank store_line may add.
constexpr size_t kPieceMax = core::kLibraryLineMax - 1;

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The first byte of `line` that a library cannot hold, or -1.
int unstorable_byte(const std::string& line) {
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
    ok[i + 1] = st == St::kText && b != ' ';
  }
  return ok;
}

std::string line_label(size_t n) { return "line " + std::to_string(n); }

bool read_whole(const std::string& path, std::string* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  *bytes = ss.str();
  return true;
}

// Writes a file through a temporary beside it, so that a failure leaves the
// old file as it was.
bool write_whole(const fs::path& path, const std::string& bytes, std::string* error) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      *error = "cannot create " + tmp.string();
      return false;
    }
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) {
      *error = "cannot write " + tmp.string();
      std::error_code ec;
      f.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    *error = "cannot replace " + path.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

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
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t keep = line.find_last_not_of(' ');
      line.resize(keep == std::string::npos ? 0 : keep + 1);
      int bad = unstorable_byte(line);
      if (bad >= 0) {
        *error = line_label(number) + ": byte " + hex_byte(static_cast<unsigned char>(bad)) +
                 " cannot be stored in a screen library";
        return false;
      }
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
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    ++number;
    std::string line = text.substr(start, end - start);
    int bad = unstorable_byte(line);
    if (bad >= 0) {
      *error = line_label(number) + ": byte " + hex_byte(static_cast<unsigned char>(bad)) +
               " cannot be stored in a screen library";
      return false;
    }
    if (lf == std::string::npos && line.back() == ' ') {
      *error = line_label(number) + " (the last) ends in blanks without a line end; a screen library would drop them";
      return false;
    }
    // Long lines become several library lines; the door shows them one
    // after the other, so the picture does not change.
    size_t piece = start;
    while (store_line(text.substr(piece, end - piece)).size() > core::kLibraryLineMax) {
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
    out += "@#" + core::scramble_line(s.name) + "\r\n";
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
    if (lib.screens.empty()) {
      ++lib.stray_lines;
      continue;
    }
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

// ---------------------------------------------------------------- commands

namespace {

const char kUsage[] =
    "ARTLIB - screen libraries for the door\n"
    "\n"
    "  ARTLIB build [-d FOLDER] FILE|FOLDER...\n"
    "      Makes QAX_ANS.ART, QAX_ASC.ART and QAX_RIP.ART anew from the screen\n"
    "      files given (.ANS, .ASC, .RIP; a folder gives all of its screen files).\n"
    "      Each screen is named after its file, without the extension.\n"
    "  ARTLIB add [-d FOLDER] FILE|FOLDER...\n"
    "      Puts screens into the existing libraries; a screen of the same name\n"
    "      is replaced, the others stay.\n"
    "  ARTLIB list LIBRARY...\n"
    "      Lists the screens of libraries.\n"
    "  ARTLIB extract [-d FOLDER] [-f] LIBRARY [NAME...]\n"
    "      Writes the screens (all, or those named) back as files; -f allows\n"
    "      overwriting files that exist.\n"
    "\n"
    "  -d FOLDER  where libraries or extracted files go (default: this folder)\n"
    "\n"
    "A library is used by the door only when the screen's own file is missing.\n"
    "Nothing is written when a screen cannot be stored.\n";

struct Options {
  std::string dir = ".";
  bool force = false;
  std::vector<std::string> rest;
};

bool parse_options(const std::vector<std::string>& args, size_t from, bool allow_force, Options* o, std::ostream& err) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-d") {
      if (i + 1 >= args.size()) {
        err << "ARTLIB: -d needs a folder\n";
        return false;
      }
      o->dir = args[++i];
    } else if (a == "-f" && allow_force) {
      o->force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "ARTLIB: unknown option " << a << "\n";
      return false;
    } else {
      o->rest.push_back(a);
    }
  }
  return true;
}

// The screen files named on the command line, folders opened up.
bool collect_files(const std::vector<std::string>& items, std::vector<std::string>* files, std::ostream& err) {
  bool ok = true;
  for (const std::string& item : items) {
    std::error_code ec;
    if (fs::is_directory(item, ec)) {
      std::vector<std::string> found;
      for (const auto& e : fs::directory_iterator(item, ec)) {
        Kind k;
        if (e.is_regular_file(ec) && kind_of_file(e.path().string(), &k)) found.push_back(e.path().string());
      }
      std::sort(found.begin(), found.end());
      if (found.empty()) err << "ARTLIB: " << item << ": no .ANS, .ASC or .RIP files\n";
      files->insert(files->end(), found.begin(), found.end());
      continue;
    }
    Kind k;
    if (!fs::is_regular_file(item, ec)) {
      err << "ARTLIB: " << item << ": no such file\n";
      ok = false;
    } else if (!kind_of_file(item, &k)) {
      err << "ARTLIB: " << item << ": not a screen file (.ANS, .ASC or .RIP)\n";
      ok = false;
    } else {
      files->push_back(item);
    }
  }
  return ok;
}

// Reads and converts the screen files, grouped by kind. Reports every
// problem; false when there was one.
bool load_screens(const std::vector<std::string>& files, std::map<Kind, std::vector<Screen>>* by_kind,
                  std::map<Kind, std::vector<std::string>>* sources, std::ostream& err) {
  bool ok = true;
  for (const std::string& file : files) {
    Kind kind;
    kind_of_file(file, &kind);
    Screen s;
    s.name = fs::path(file).stem().string();
    std::string why;
    if (!check_name(s.name, &why)) {
      err << "ARTLIB: " << file << ": " << why << "\n";
      ok = false;
      continue;
    }
    std::string bytes;
    if (!read_whole(file, &bytes)) {
      err << "ARTLIB: " << file << ": cannot read it\n";
      ok = false;
      continue;
    }
    if (!screen_lines(bytes, kind, &s.lines, &why)) {
      err << "ARTLIB: " << file << ", " << why << "\n";
      ok = false;
      continue;
    }
    std::vector<Screen>& list = (*by_kind)[kind];
    std::vector<std::string>& from = (*sources)[kind];
    auto same = std::find_if(list.begin(), list.end(), [&](const Screen& o) { return core::iequals(o.name, s.name); });
    if (same != list.end()) {
      err << "ARTLIB: " << file << ": the screen " << s.name << " is already given by "
          << from[static_cast<size_t>(same - list.begin())] << "\n";
      ok = false;
      continue;
    }
    list.push_back(s);
    from.push_back(file);
  }
  return ok;
}

int cmd_build(const std::vector<std::string>& args, bool add, std::ostream& out, std::ostream& err) {
  Options o;
  if (!parse_options(args, 1, false, &o, err)) return 2;
  if (o.rest.empty()) {
    err << "ARTLIB: " << args[0] << " needs screen files\n" << kUsage;
    return 2;
  }
  std::vector<std::string> files;
  bool ok = collect_files(o.rest, &files, err);
  std::map<Kind, std::vector<Screen>> by_kind;
  std::map<Kind, std::vector<std::string>> sources;
  ok = load_screens(files, &by_kind, &sources, err) && ok;
  if (!ok) {
    err << "ARTLIB: nothing written\n";
    return 1;
  }
  if (by_kind.empty()) {
    err << "ARTLIB: no screens given\n";
    return 1;
  }
  // Every library is made in memory first, so that a damaged one stops the
  // whole run before anything is written.
  std::vector<std::pair<fs::path, Library>> todo;
  for (auto& [kind, screens] : by_kind) {
    fs::path path = fs::path(o.dir) / core::library_name(kind_text(kind));
    Library lib;
    lib.kind = kind;
    if (add) {
      std::error_code ec;
      if (fs::exists(path, ec)) {
        std::string bytes;
        if (!read_whole(path.string(), &bytes)) {
          err << "ARTLIB: " << path.string() << ": cannot read it\nARTLIB: nothing written\n";
          return 1;
        }
        lib = parse_library(bytes, kind);
        if (lib.stray_lines) {
          err << "ARTLIB: " << path.string() << ": " << lib.stray_lines
              << " lines before its first screen are not kept (the door never shows them)\n";
        }
      }
      for (Screen& s : screens) {
        auto same = std::find_if(lib.screens.begin(), lib.screens.end(),
                                 [&](const Screen& x) { return core::iequals(x.name, s.name); });
        if (same != lib.screens.end()) {
          *same = s;
          out << path.filename().string() << ": " << s.name << " replaced\n";
        } else {
          lib.screens.push_back(s);
          out << path.filename().string() << ": " << s.name << " added\n";
        }
      }
    } else {
      lib.screens = screens;
    }
    todo.emplace_back(path, lib);
  }
  for (auto& [path, lib] : todo) {
    std::string why;
    if (!write_whole(path, encode_library(lib), &why)) {
      err << "ARTLIB: " << why << "\n";
      return 1;
    }
    out << path.string() << ": " << lib.screens.size() << (lib.screens.size() == 1 ? " screen\n" : " screens\n");
  }
  return 0;
}

bool open_library(const std::string& path, Library* lib, std::ostream& err) {
  Kind kind;
  if (!kind_of_library(path, &kind)) {
    err << "ARTLIB: " << path << ": not a screen library name (like QAX_ANS.ART, QAX_ASC.ART, QAX_RIP.ART)\n";
    return false;
  }
  std::string bytes;
  if (!read_whole(path, &bytes)) {
    err << "ARTLIB: " << path << ": cannot read it\n";
    return false;
  }
  *lib = parse_library(bytes, kind);
  return true;
}

int cmd_list(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << "ARTLIB: list needs a library\n" << kUsage;
    return 2;
  }
  int rc = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    Library lib;
    if (!open_library(args[i], &lib, err)) {
      rc = 1;
      continue;
    }
    out << args[i] << " (" << kind_text(lib.kind) << "): " << lib.screens.size()
        << (lib.screens.size() == 1 ? " screen\n" : " screens\n");
    for (const Screen& s : lib.screens) {
      char row[96];
      std::snprintf(row, sizeof row, "  %-15s %5zu lines %8zu bytes\n", s.name.c_str(), s.lines.size(),
                    screen_file_bytes(s, lib.kind).size());
      out << row;
    }
    if (lib.stray_lines) out << "  (" << lib.stray_lines << " lines before the first screen are never shown)\n";
    if (lib.long_lines) out << "  (" << lib.long_lines << " lines are longer than 263 bytes; the door cuts them)\n";
  }
  return rc;
}

// A name read from a library becomes a file name: nothing that leaves the
// folder or hides the file.
bool safe_file_name(const std::string& name) {
  std::string why;
  if (!check_name(name, &why)) return false;
  if (name[0] == '.') return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

int cmd_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  if (!parse_options(args, 1, true, &o, err)) return 2;
  if (o.rest.empty()) {
    err << "ARTLIB: extract needs a library\n" << kUsage;
    return 2;
  }
  Library lib;
  if (!open_library(o.rest[0], &lib, err)) return 1;
  std::vector<std::string> wanted(o.rest.begin() + 1, o.rest.end());
  std::vector<const Screen*> chosen;
  bool ok = true;
  for (const std::string& w : wanted) {
    auto it =
        std::find_if(lib.screens.begin(), lib.screens.end(), [&](const Screen& s) { return core::iequals(s.name, w); });
    if (it == lib.screens.end()) {
      err << "ARTLIB: " << o.rest[0] << " has no screen " << w << "\n";
      ok = false;
    } else {
      chosen.push_back(&*it);
    }
  }
  if (wanted.empty()) {
    for (const Screen& s : lib.screens) chosen.push_back(&s);
  }
  std::vector<std::pair<fs::path, const Screen*>> todo;
  for (const Screen* s : chosen) {
    if (!safe_file_name(s->name)) {
      err << "ARTLIB: the screen name \"" << s->name << "\" cannot be used as a file name; not extracted\n";
      ok = false;
      continue;
    }
    fs::path path = fs::path(o.dir) / (s->name + "." + kind_text(lib.kind));
    std::error_code ec;
    if (fs::exists(path, ec) && !o.force) {
      err << "ARTLIB: " << path.string() << " exists (use -f to overwrite it)\n";
      ok = false;
      continue;
    }
    todo.emplace_back(path, s);
  }
  if (!ok) {
    err << "ARTLIB: nothing written\n";
    return 1;
  }
  for (auto& [path, s] : todo) {
    std::string why;
    if (!write_whole(path, screen_file_bytes(*s, lib.kind), &why)) {
      err << "ARTLIB: " << why << "\n";
      return 1;
    }
    out << path.string() << "\n";
  }
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  std::string cmd = core::to_upper(args[0]);
  if (cmd == "BUILD") return cmd_build(args, false, out, err);
  if (cmd == "ADD") return cmd_build(args, true, out, err);
  if (cmd == "LIST") return cmd_list(args, out, err);
  if (cmd == "EXTRACT") return cmd_extract(args, out, err);
  if (cmd == "HELP" || cmd == "-?" || cmd == "-H" || cmd == "--HELP") {
    out << kUsage;
    return 0;
  }
  err << "ARTLIB: unknown command " << args[0] << "\n" << kUsage;
  return 2;
}

}  // namespace artlib
