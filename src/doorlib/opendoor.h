// The door library: everything the program does with its caller goes through
// these od_* functions and the od_control record.
//
// Texts given to od_printf may carry colour names between two
// colour_delimiter characters ("`bright cyan`"); an empty pair returns to
// plain colour. Colour names are read from the format text only: values put
// in by %s are always shown as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#define OD_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// disable_options bits
constexpr unsigned DIS_NAME_PROMPT = 0x0100;

// od_set_statusline settings
constexpr int STATUS_NONE = 8;

// PC colours for od_set_color
enum OdColour : int {
  D_BLACK = 0,
  D_BLUE = 1,
  D_GREEN = 2,
  D_CYAN = 3,
  D_RED = 4,
  D_MAGENTA = 5,
  D_BROWN = 6,
  D_GREY = 7,
  L_BLACK = 8,
  L_BLUE = 9,
  L_GREEN = 10,
  L_CYAN = 11,
  L_RED = 12,
  L_MAGENTA = 13,
  L_YELLOW = 14,
  L_WHITE = 15,
};

// Extended keys returned by od_get_input (never by od_get_key).
enum OdKey : int {
  OD_KEY_UP = 0x101,
  OD_KEY_DOWN,
  OD_KEY_LEFT,
  OD_KEY_RIGHT,
  OD_KEY_HOME,
  OD_KEY_END,
  OD_KEY_INSERT,
  OD_KEY_DELETE,
  OD_KEY_PGUP,
  OD_KEY_PGDN,
};

// How the caller is connected.
enum class OdConnection { kLocal, kStdio, kSocket, kMemory };

// Why the door ends: the program's own od_exit, or the library ending it.
enum class OdExitReason { kProgram, kTimeLimit, kInactivity, kHangUp };

using OdKeywordHandler = void (*)(const char* keyword, const char* value);
using OdCallback = void (*)();

struct OdControl {
  // ---- known after od_init
  std::string caller_name;   // the caller's name (real name where the drop file has one)
  std::string caller_alias;  // the alias the BBS uses, when the drop file has one
  std::string bbs_name;
  std::string sysop_name;
  int16_t node_number = 0;
  bool force_local = false;  // -L, or set by the program for batch runs
  bool ansi_capable = false;
  bool avatar_capable = false;
  bool rip_capable = false;
  bool utf8_output = false;  // CP437 glyphs sent as UTF-8 (-U, or the locale in local mode)
  // The caller's UTF-8 terminal draws box and suit characters two cells
  // wide (found at sign-on): they go out as ASCII look-alikes.
  bool ambiguous_wide = false;
  int minutes_left = 0;  // time the caller has left when the door started; 0 = no limit
  int seconds_left = 0;  // the same in seconds, as exact as the drop file gives it; 0 = no limit
  OdConnection connection = OdConnection::kLocal;
  // The local console's output is no terminal (a file, a pipe, cron's mail):
  // plain text lines, no colours, no clears, no cursor moves; the program
  // is told the caller has no ANSI.
  bool plain_output = false;
  // Known to the before_exit_handler: why the door ends.
  OdExitReason exit_reason = OdExitReason::kProgram;

  // ---- set by the program before od_init
  std::string program_name;
  std::string program_version;
  std::string program_notice;
  std::string config_file_name;
  OdKeywordHandler config_keyword_handler = nullptr;
  bool config_support = false;
  bool log_support = false;
  bool personality_support = false;
  std::string log_file_name;
  OdCallback before_exit_handler = nullptr;
  bool no_library_banner = false;
  unsigned disable_options = 0;
  // A caller's screen is cleared when the door ends; when false the last
  // screen stays, the cursor below its last line in the default colours
  // (the local console always gets that).
  bool clear_on_exit = true;
  // Shown when the caller's time runs out, after the before_exit_handler
  // ran (so that what it saves is saved when the caller reads it).
  std::string time_up_text = "Sorry, your time limit for this call has expired.";
  OdCallback cmd_line_help_handler = nullptr;
  int window_show_mode = 0;

  // ---- set by the program after od_init
  std::string status_help_text;
  // top-left, top, top-right, left, bottom-left, bottom-right, bottom, right
  unsigned char box_chars[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xC4, 0xB3};
  char colour_code_char = 0;  // 0: none
  char colour_delimiter = '`';

  // ---- library settings (command line and configuration file)
  std::string dropfile_path;     // -D, or BBSDir from the configuration file
  bool disable_logging = false;  // DisableLogging in the configuration file
  int inactivity_seconds = 300;  // InactivityTimeout in the configuration file; 0 = off
  bool help_requested = false;   // -? or /? seen
  bool utf8_requested = false;   // -U seen
  bool cp437_requested = false;  // -C seen: never translate, even with a UTF-8 locale
};

extern OdControl od_control;

// ---- start and end
void od_parse_cmd_line(const char* text);
// Reads the configuration file (keywords the library does not take go to
// config_keyword_handler), the drop file (not in local mode), opens the
// caller connection and the door log. A missing or unreadable drop file is
// reported and ends the program with code 1.
void od_init();
// Runs before_exit_handler, restores the terminal and ends the process.
[[noreturn]] void od_exit(int code, bool hang_up);

// ---- output
void od_printf(const char* format, ...) OD_PRINTF_FORMAT(1, 2);
void od_disp_str(const char* text);                    // text as it is, no colour names, no formatting
void od_disp_colour(const char* text);                 // colour names acted on, everything else shown as it is
void od_disp_emu(const char* text, bool remote_echo);  // ANSI/AVATAR text interpreted for the caller
// Clears the caller's screen for real (whatever it showed, garbled or not):
// a redraw after it sends everything that is not blank.
void od_clr_scr();
void od_set_cursor(int row, int column);  // 1-based
// Where the cursor is (1-based); for a plain caller where the next text goes.
void od_get_cursor(int* row, int* column);
void od_set_attrib(int attribute);  // PC attribute byte
void od_set_color(int foreground, int background);
void od_repeat(unsigned char ch, int count);
// One character at the cursor: CR, LF, BS, BEL and TAB act as on a terminal,
// every other byte is a CP437 glyph (5 is a club).
void od_putch(int ch);
// Sends a control byte as it is, in its place among the output, whatever
// the character set (the ENQ of an answerback test). Bytes that move the
// cursor or clear (BS, TAB, LF, VT, FF, CR, ESC, AVATAR's ^V and ^Y) and
// printable bytes are refused: false.
bool od_send_control(int ch);
void od_draw_box(int left, int top, int right, int bottom);
bool od_send_file(const char* path);  // false when the file is absent
void od_set_statusline(int setting);

// Output is gathered and sent as the difference from what the caller's
// screen already shows: at each key wait, before every pause, at exit and
// before a child program runs (the local console also gets it at once after
// a quiet spell). od_sleep sends what is pending, then pauses; od_sleep(0)
// only sends.

// What was drawn since the last flush goes out at the next flush line by
// line, left to right, instead of in the cheapest order: a text meant to be
// read in order (by a screen reader, or through a BBS that rewrites what it
// relays). Later flushes take the cheapest order again.
void od_send_in_reading_order();

// The size the caller's terminal reports (telnet NAWS on a socket, the
// terminal's size on standard input/output); false when it reports none.
// A socket caller's report arrives with the caller's first keys or answers.
bool od_caller_size(int* rows, int* columns);

// ---- input
int od_get_key(bool wait);  // next key, 0 when none and not waiting
// Next key or extended key (OD_KEY_*), waiting up to timeout_ms (-1: for ever); 0 on time-out.
int od_get_input(int timeout_ms);
void od_clear_keybuffer();
char od_get_answer(const char* keys);
void od_input_str(char* buffer, int max_length, unsigned char lowest, unsigned char highest);

// Sends what is pending, then waits that long. A caller who hangs up meanwhile (or a hang-up or
// termination signal) ends the door through od_exit, as at a key wait;
// keys typed meanwhile stay in the key buffer. While the door is ending it
// only waits.
void od_sleep(int milliseconds);

// ---- screen and windows
struct OdScreenBuffer;  // opaque, one full screen
OdScreenBuffer* od_screen_buffer_new();
void od_screen_buffer_free(OdScreenBuffer* buffer);
bool od_save_screen(OdScreenBuffer* buffer);
bool od_restore_screen(const OdScreenBuffer* buffer);

namespace od {
// A screen buffer freed when its owner goes, however the code leaves.
struct FreeScreenBuffer {
  void operator()(OdScreenBuffer* buffer) const { od_screen_buffer_free(buffer); }
};
using ScreenBuffer = std::unique_ptr<OdScreenBuffer, FreeScreenBuffer>;
inline ScreenBuffer new_screen_buffer() { return ScreenBuffer(od_screen_buffer_new()); }
}  // namespace od

// Opens a framed window, keeping what lies beneath. Returns a handle, or
// nullptr when the area is off the screen.
void* od_window_create(int left, int top, int right, int bottom, const char* title, int border_colour, int title_colour,
                       int inside_colour, int flags);
bool od_window_remove(void* window);

// Pop-up menu: items separated by '|', a '^' marks the hot key of an item.
// Chosen by the arrow keys (or the number pad's 8 and 2) and Enter, or by a
// hot key; Escape cancels. The screen beneath is restored. Plain callers get
// a numbered list instead. `level` and `flags` are accepted and not used.
// Returns the item number chosen (1..n) or 0 when cancelled.
int od_popup_menu(const char* title, const char* items, int left, int top, int level, unsigned flags);

// Multi-line editor.
struct OdMultiEditOptions {
  int area_left = 1, area_top = 1, area_right = 80, area_bottom = 23;
  int text_format = 0;  // 0: line ends only where Enter was pressed; 1: every line ends with "\r\n"
  int (*menu_callback)(void* context) = nullptr;  // Ctrl-Z or Escape; non-zero ends editing
  void* callback_context = nullptr;
};
// Edits the NUL-terminated text in buffer (capacity buffer_size bytes, NUL
// included) in the screen area, with word wrap and scrolling; the text never
// grows past the buffer. Keys: arrows, Home/End, PgUp/PgDn, Enter, Backspace,
// Delete (also DEL, 127), Tab, and Ctrl-E/X/S/D for the arrows. Ctrl-Z and
// Escape write the text into the buffer and call menu_callback: when it
// returns non-zero (or there is none) editing ends and the buffer stays as
// the callback left it. Returns 0 when editing ended that way; -1 when the
// caller's terminal cannot position the cursor, the area does not fit the
// screen (buffer untouched) or there is no caller to read keys from.
int od_multiline_edit(char* buffer, unsigned buffer_size, OdMultiEditOptions* options);

// ---- others
void od_log_write(const char* text);
// Runs a command line the way the DOS command shell would, without a shell:
// words split at blanks (double quotes group), ">NUL" discards output, "copy a b"
// is done in process, the program is looked up beside our executable and then on
// PATH. The child's output is shown only at the local console (-L or a batch
// run); on a caller's line it is discarded. Returns false when the command
// could not be run. When it ran and exit_code is given, the program's exit
// code is stored there (-1 when it ended by a signal).
bool od_spawn(const char* command_line, int* exit_code = nullptr);
