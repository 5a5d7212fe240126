// ARTLIB's command line: build, add, list and extract.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <system_error>

#include "core/dos_text.h"
#include "core/screens.h"
#include "core/text.h"
#include "tools/artlib/artlib.h"

namespace fs = std::filesystem;

namespace artlib {

namespace {

// Opened in binary mode so CR LF, NUL and ^Z bytes arrive unchanged. Only a failed open or a hard
// read error (badbit) fails; an empty file reads as empty bytes.
bool read_whole(const std::string& path, std::string* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  *bytes = ss.str();
  return true;
}

// Writes a file whole or not at all: a failure leaves the old file as it was.
bool write_whole(const fs::path& path, const std::string& bytes, std::string* error) {
  // core::replace_file does the writing; its reason, when it gives one, is added to the message.
  std::string why;
  if (core::replace_file(path.string(), bytes, &why)) return true;
  *error = "cannot write " + path.string() + (why.empty() ? std::string() : ": " + why);
  return false;
}

const char kUsage[] =
    "ARTLIB - screen libraries for the door\n"
    "\n"
    "  ARTLIB build [-d FOLDER] [-b] FILE|FOLDER...\n"
    "      Makes QAX_ANS.ART, QAX_ASC.ART and QAX_RIP.ART anew from the screen\n"
    "      files given (.ANS, .ASC, .RIP; a folder gives all of its screen files\n"
    "      but the bulletins the door writes, TOP15*, LST15* and BBSTIMES, unless\n"
    "      -b is given). Each screen is named after its file, without the extension.\n"
    "  ARTLIB add [-d FOLDER] [-b] FILE|FOLDER...\n"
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
  // dir defaults to "." for the current folder; rest keeps the non-option arguments in their
  // order.
  std::string dir = ".";
  bool force = false;
  bool bulletins = false;  // -b: a folder's bulletins too
  std::vector<std::string> rest;
};

// Parsing starts at `from`, past the command word. -f is accepted only when allow_force (extract)
// and -b only when it is not (build and add), so "extract -b" and "build -f" fail as unknown
// options with code 2. A lone "-" counts as an item, a later -d overrides an earlier one, and -d
// as the last argument is an error.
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
    } else if (a == "-b" && !allow_force) {
      o->bulletins = true;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "ARTLIB: unknown option " << a << "\n";
      return false;
    } else {
      o->rest.push_back(a);
    }
  }
  return true;
}

}  // namespace

bool is_bulletin(const std::string& file_name) {
  // The stem is upper-cased first, so "top15ply.ans" and "TOP15PLY.RIP" both count.
  std::string stem = core::to_upper(fs::path(file_name).stem().string());
  for (const char* b : {"TOP15PLY", "TOP15BBS", "LST15PLY", "LST15BBS", "BBSTIMES"})
    if (stem == b) return true;
  return false;
}

namespace {

// The screen files named on the command line, folders opened up (without
// the bulletins the door writes there, unless `bulletins`: they change
// every night and are no screens).
bool collect_files(const std::vector<std::string>& items, bool bulletins, std::vector<std::string>* files,
                   std::ostream& err) {
  bool ok = true;
  for (const std::string& item : items) {
    std::error_code ec;
    // A folder is read one level deep; entries that are not regular files or have no screen
    // extension are skipped silently.
    if (fs::is_directory(item, ec)) {
      std::vector<std::string> found, left;
      for (const auto& e : fs::directory_iterator(item, ec)) {
        Kind k;
        if (!e.is_regular_file(ec) || !kind_of_file(e.path().string(), &k)) continue;
        if (!bulletins && is_bulletin(e.path().filename().string()))
          left.push_back(e.path().filename().string());
        else
          found.push_back(e.path().string());
      }
      // Sorting makes the order of screens in a built library independent of the order in which
      // the folder lists them.
      std::sort(found.begin(), found.end());
      std::sort(left.begin(), left.end());
      // Bulletins left out and a folder without screens are only warnings, and ok stays true; a
      // missing or non-screen file named directly sets ok false.
      if (!left.empty()) {
        err << "ARTLIB: " << item << ": the bulletins are left out (-b takes them in):";
        for (const std::string& b : left) err << " " << b;
        err << "\n";
      }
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
    // The screen name is the file's stem: "art/MAIN.ANS" gives "MAIN".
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
    // Each failure is reported and the loop moves on, so one run lists every bad file.
    if (!screen_lines(bytes, kind, &s.lines, &why)) {
      err << "ARTLIB: " << file << ", " << why << "\n";
      ok = false;
      continue;
    }
    std::vector<Screen>& list = (*by_kind)[kind];
    std::vector<std::string>& from = (*sources)[kind];
    // Duplicates are found case-insensitively within one kind: "main.ans" and "MAIN.ANS" from two
    // folders clash, while "MAIN.ANS" and "MAIN.ASC" do not. sources runs parallel to the kind's
    // list, so the same index names the first file.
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
  // Options start after args[0], the command word; add and build share this path, with `add`
  // choosing how each library is begun.
  if (!parse_options(args, 1, false, &o, err)) return 2;
  if (o.rest.empty()) {
    err << "ARTLIB: " << args[0] << " needs screen files\n" << kUsage;
    return 2;
  }
  std::vector<std::string> files;
  bool ok = collect_files(o.rest, o.bulletins, &files, err);
  std::map<Kind, std::vector<Screen>> by_kind;
  std::map<Kind, std::vector<std::string>> sources;
  // load_screens is called before "&& ok", so it runs even after collect_files failed, and both
  // sets of problems are reported together.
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
  // std::map orders the kinds by enumerator, so libraries are handled RIP, ANS, ASC.
  for (auto& [kind, screens] : by_kind) {
    fs::path path = fs::path(o.dir) / core::library_name(kind_text(kind));
    Library lib;
    lib.kind = kind;
    if (add) {
      std::error_code ec;
      // For add, a library that does not exist yet starts empty; one that exists but cannot be
      // read stops the run before any write.
      if (fs::exists(path, ec)) {
        std::string bytes;
        if (!read_whole(path.string(), &bytes)) {
          err << "ARTLIB: " << path.string() << ": cannot read it\nARTLIB: nothing written\n";
          return 1;
        }
        // Parsed screens keep their stored lines, so the screens add leaves alone are written back
        // byte for byte.
        lib = parse_library(bytes, kind);
        if (lib.stray_lines) {
          err << "ARTLIB: " << path.string() << ": " << lib.stray_lines
              << " lines before its first screen are not kept (the door never shows them)\n";
        }
      }
      for (Screen& s : screens) {
        auto same = std::find_if(lib.screens.begin(), lib.screens.end(),
                                 [&](const Screen& x) { return core::iequals(x.name, s.name); });
        // A replaced screen keeps its place in the library; its new lines have no stored form and
        // are stored anew when encoded.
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
  // Each library is replaced as a whole file; the loop stops with 1 at the first that cannot be
  // written.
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
  // The three letters before .ART decide the kind; a file not named that way is refused before it
  // is read.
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
  // Each library is listed on its own; a failure sets the code to 1 and the rest are still listed.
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
      // The name is padded to 15 columns; the byte count is the size an extract would write, with
      // CR LF included for plain text.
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
  // Names are matched case-insensitively; an unknown name is reported, but the loop goes on so
  // that every unknown name is listed.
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
    // The extension is the upper-case kind text: MAIN in QAX_ANS.ART becomes MAIN.ANS.
    fs::path path = fs::path(o.dir) / (s->name + "." + kind_text(lib.kind));
    std::error_code ec;
    // An existing file is refused unless -f is given; all refusals are gathered before anything is
    // written.
    if (fs::exists(path, ec) && !o.force) {
      err << "ARTLIB: " << path.string() << " exists (use -f to overwrite it)\n";
      ok = false;
      continue;
    }
    todo.emplace_back(path, s);
  }
  // Any unknown name, unusable name or existing file stops the run here, with no file written.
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
  // The command word is compared upper-cased, so "build", "Build" and "-h" all match.
  std::string cmd = core::to_upper(args[0]);
  if (cmd == "BUILD") return cmd_build(args, false, out, err);
  if (cmd == "ADD") return cmd_build(args, true, out, err);
  if (cmd == "LIST") return cmd_list(args, out, err);
  if (cmd == "EXTRACT") return cmd_extract(args, out, err);
  // Help is the one use that prints the usage on out and returns 0; no command or an unknown one
  // prints it on err and returns 2.
  if (cmd == "HELP" || cmd == "-?" || cmd == "-H" || cmd == "--HELP") {
    out << kUsage;
    return 0;
  }
  err << "ARTLIB: unknown command " << args[0] << "\n" << kUsage;
  return 2;
}

}  // namespace artlib
