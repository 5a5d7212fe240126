// ARTLIB, the screen-library builder: packs screen files (.ANS, .ASC, .RIP)
// into the scrambled libraries QAX_ANS.ART, QAX_ASC.ART and QAX_RIP.ART that
// the door shows when a loose screen file is missing, lists them and
// extracts their screens again.
//
// Library format (read by show_library_screen in door/screens.h): text lines
// ended by CR LF; "@#" + the scrambled name starts a screen, every other
// line is one scrambled line of it. ANSI and RIP lines carry their own line
// ends inside the scrambled text (the door shows them as they are), plain
// text lines do not (the door sends CR LF after each).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace artlib {

enum class Kind { kRip, kAns, kAsc };

// "RIP", "ANS", "ASC".
const char* kind_text(Kind kind);
// The kind of a screen file from its extension (any case); false when it is
// none of .RIP, .ANS, .ASC.
bool kind_of_file(const std::string& path, Kind* kind);
// The kind of a library from its file name ("QAX_ANS.ART" -> ANS: the three
// letters before ".ART"); false when they name no kind.
bool kind_of_library(const std::string& path, Kind* kind);

// One screen of a library: its name and its lines as the door shows them
// (unscrambled). `stored` holds the library's own lines when the screen was
// read from a library, so that rewriting the library keeps them as they were.
struct Screen {
  std::string name;
  std::vector<std::string> lines;
  std::vector<std::string> stored;
};

struct Library {
  Kind kind = Kind::kAns;
  std::vector<Screen> screens;
  size_t stray_lines = 0;  // lines before the first header (never shown)
  size_t long_lines = 0;   // lines the door cuts at 263 bytes
};

// Checks a screen name: not empty, at most 15 characters, storable. On
// failure returns false and says why in *error.
bool check_name(const std::string& name, std::string* error);

// Turns the bytes of a screen file into library lines. Everything from a ^Z
// on (the DOS end-of-file mark and a SAUCE record after it) is left out, NUL
// bytes become blanks (both draw an empty cell) and ANSI lines ended
// by a bare LF get CR LF, as the door does for loose files. ANSI and RIP
// lines longer than a library line are split where nothing is lost. On
// failure returns false with a message naming the line in *error.
bool screen_lines(const std::string& bytes, Kind kind, std::vector<std::string>* lines, std::string* error);

// The stored (scrambled) form of one line; a line whose scrambled form would
// start with "@#" gets a trailing blank, which the door drops when reading.
std::string store_line(const std::string& plain);

// The library file's bytes.
std::string encode_library(const Library& library);
// Reads a library file's bytes.
Library parse_library(const std::string& bytes, Kind kind);

// The bytes of a screen file made from a library screen: ANSI and RIP lines
// joined as they are, plain lines each ended by CR LF.
std::string screen_file_bytes(const Screen& screen, Kind kind);

// The bulletins the door writes into its folder (TOP15PLY, TOP15BBS,
// LST15PLY, LST15BBS, BBSTIMES, any extension): a folder's build leaves them
// out unless asked.
bool is_bulletin(const std::string& file_name);

// The command line (without the program name). Returns the exit code:
// 0 done, 1 refused or failed (nothing written), 2 wrong use.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace artlib
