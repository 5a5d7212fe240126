/*
 * Shows named screens and runs the small prompts the rest of the program uses. show_screen goes
 * from RIP down to plain text as the caller's terminal allows, trying a screen file and then the
 * matching library. show_library_screen scans a library for an "@#" header whose unscrambled name
 * matches, then shows the lines after it until the next header or a key. Both prompts use a window
 * for ANSI and RIP callers; otherwise they write below the text and restore the saved screen
 * afterwards.
 */
#include "core/screens.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ids.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace core {

std::string scramble_line(const std::string& plain) {
  std::string s(plain.rbegin(), plain.rend());
  // The swaps follow the reversal, so unscramble_line undoes them before reversing back: "abcd"
  // reverses to "dcba" and swaps to "cdab".
  if (s.size() >= 2) std::swap(s[0], s[1]);
  if (s.size() >= 4) std::swap(s[2], s[3]);
  for (char& c : s) c = static_cast<char>(static_cast<unsigned char>(c) + kLibraryOffset);
  return s;
}

std::string unscramble_line(const std::string& stored) {
  std::string s = stored;
  for (char& c : s) c = static_cast<char>(static_cast<unsigned char>(c) - kLibraryOffset);
  // Lines shorter than four bytes swap the pairs that are whole.
  if (s.size() >= 2) std::swap(s[0], s[1]);
  if (s.size() >= 4) std::swap(s[2], s[3]);
  std::string r(s.rbegin(), s.rend());
  // Trailing blanks are dropped, so a line that ended in spaces comes back shorter than it was
  // stored.
  size_t end = r.find_last_not_of(' ');
  r.resize(end == std::string::npos ? 0 : end + 1);
  return r;
}

bool line_storable(const std::string& plain) {
  for (char c : plain) {
    // The shift wraps modulo 256: with the offset 238, byte 18 becomes NUL, 31 becomes CR and 28
    // becomes LF, which would break the line-based file.
    unsigned char stored = static_cast<unsigned char>(static_cast<unsigned char>(c) + kLibraryOffset);
    if (stored == 0 || stored == '\r' || stored == '\n') return false;
  }
  return true;
}

// The first four characters of kExeName followed by the kind, e.g. "ANS" gives "QAX_ANS.ART".
std::string library_name(const char* kind) { return std::string(kExeName).substr(0, 4) + kind + ".ART"; }

namespace {

// One line of a library file, without its line end, cut to the maximum.
bool read_library_line(FILE* f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // One character past the maximum is kept, so a CR that ends a full-length line is removed
    // before the cut instead of being counted in it.
    if (line->size() < kLibraryLineMax + 1) line->push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > kLibraryLineMax) line->resize(kLibraryLineMax);
  return true;
}

bool is_header(const std::string& line) { return line.size() >= 2 && line[0] == '@' && line[1] == '#'; }

}  // namespace

int show_library_screen(const char* name, const char* kind) {
  std::string path = data_path(library_name(kind));
  if (!plat::file_exists(path)) return 0;
  FILE* f = share_fsopen(path, "rt", FsShare::kDenyWrite);
  if (!f) return 0;
  std::string line;
  bool found = false;
  while (read_library_line(f, &line)) {
    if (!is_header(line)) continue;
    std::string n = unscramble_line(line.substr(2));
    // An empty name never matches, so a bare "@#" header is skipped.
    if (n.size() > kLibraryNameMax) n.resize(kLibraryNameMax);
    if (!n.empty() && iequals(n, name)) {
      found = true;
      break;
    }
  }
  if (!found) {
    std::fclose(f);
    return 0;
  }
  // Plain-text lines carry no line end of their own, so each one gets a line end when shown.
  bool plain = std::strcmp(kind, "ASC") == 0;
  while (read_library_line(f, &line)) {
    if (is_header(line)) break;
    std::string text = unscramble_line(line);
    od_disp_emu(text.c_str(), true);
    if (plain) od_disp_str("\r\n");
    // A key from the caller stops the screen early; it still counts as shown.
    if (od_get_key(false)) break;
  }
  std::fclose(f);
  return 1;
}

int show_screen(const char* name) {
  bool shown = false;
  auto try_kind = [&](const char* ext, const char* kind) {
    std::string file = data_path(std::string(name) + "." + ext);
    if (od_send_file(file.c_str())) return true;
    return show_library_screen(name, kind) != 0;
  };
  if (od_control.rip_capable) shown = try_kind("RIP", "RIP");
  if (!shown && od_control.ansi_capable) shown = try_kind("ANS", "ANS");
  if (!shown) shown = try_kind("ASC", "ASC");
  return shown ? 1 : 0;
}

int wait_key() {
  // Blocks in the door library until a key comes, instead of polling.
  int k = od_get_key(true);
  if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
  return k;
}

void start_own_line() {
  int row = 0, column = 0;
  od_get_cursor(&row, &column);
  // Columns count from 1, so any other column means the cursor is inside a line.
  if (column != 1) od_disp_str("\r\n");
}

void press_any_key() {
  if (!(od_control.ansi_capable || od_control.rip_capable)) start_own_line();
  od_repeat(' ', 25);
  od_printf("`bright blue`< `bright cyan`Press any key to continue`bright blue` >");
  od_get_key(true);
}

void screen_clear() {
  od_clr_scr();
  if (od_control.rip_capable) {
    show_screen("QAX_KEYS");
    od_printf("``\n\r\n\r");
  }
}

namespace {
char accept(int key, const std::string& keys) {
  if (key == '\r') {
    // Enter matches either line-end character listed in keys and comes back as that character,
    // e.g. keys "YN\n" turns Enter into '\n'.
    if (keys.find('\r') != std::string::npos) return '\r';
    if (keys.find('\n') != std::string::npos) return '\n';
    return 0;
  }
  // Zero means no match to the caller's loop, so only keys 1 to 255 that appear in keys are
  // returned.
  if (key > 0 && key < 256 && keys.find(static_cast<char>(key)) != std::string::npos) return static_cast<char>(key);
  return 0;
}
}  // namespace

char question_window(const std::string& first, const std::string& second, const char* keys, int lower) {
  std::string allowed = keys ? keys : "";
  bool any = iequals(allowed, "ANY");
  if (od_control.ansi_capable || od_control.rip_capable) {
    int top = lower ? 20 : 10;
    void* w = od_window_create(5, top, 75, top + 3, "Make your choice", 9, 11, 0, 0);
    od_set_attrib(3);
    od_set_cursor(top + 1, 7);
    od_disp_colour(first.c_str());
    od_set_attrib(3);
    od_set_cursor(top + 2, 7);
    od_disp_colour(second.c_str());
    char answer;
    for (;;) {
      int k = wait_key();
      // With "ANY" every key ends the wait; wait_key has already made letters capitals.
      if (any) {
        answer = static_cast<char>(k);
        break;
      }
      answer = accept(k, allowed);
      if (answer) break;
    }
    od_window_remove(w);
    return answer;
  }
  od::ScreenBuffer saved = od::new_screen_buffer();
  od_save_screen(saved.get());
  start_own_line();
  od_disp_colour(first.c_str());
  od_disp_str("\n\r");
  od_disp_colour(second.c_str());
  char answer;
  if (any) {
    answer = static_cast<char>(od_get_key(true));
    // This path reads the key directly, so it makes letters capitals itself.
    if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - ('a' - 'A'));
  } else {
    answer = od_get_answer(allowed.c_str());
  }
  od_disp_str("\n\r");
  od_restore_screen(saved.get());
  return answer;
}

void input_window(const char* prompt, char* buffer, int max_length) {
  if (od_control.ansi_capable || od_control.rip_capable) {
    void* w = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 0, 0);
    od_set_attrib(3);
    od_set_cursor(11, 7);
    od_disp_colour(prompt);
    od_set_cursor(12, 7);
    od_input_str(buffer, max_length, 32, 127);
    od_window_remove(w);
    return;
  }
  od::ScreenBuffer saved = od::new_screen_buffer();
  od_save_screen(saved.get());
  start_own_line();
  od_disp_colour(prompt);
  od_disp_str("\n\r");
  od_input_str(buffer, max_length, 32, 127);
  od_disp_str("\n\r");
  od_restore_screen(saved.get());
}

}  // namespace core
