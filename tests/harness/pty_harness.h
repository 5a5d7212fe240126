// End-to-end test harness: runs a built program as a caller would see it.
//
// The program is started with its caller side connected one of three ways:
//   - Transport::kPty     a pseudo-terminal (the local console, or a BBS that
//                         runs its doors on a pty); 80 x 25 unless told.
//   - Transport::kPipes   plain pipes on stdin/stdout (a stdio door run
//                         through pipes); stderr is captured separately.
//   - Transport::kSocket  a connected socket pair; the program's end is
//                         descriptor socket_fd() (write that number on line 2
//                         of a DOOR32.SYS with comm type 2). The harness
//                         undoes the door's doubling of 0xFF before rendering
//                         (or, with telnet_client, a caller's telnet program
//                         in line mode until the door negotiates, see
//                         telnet_client.h, stands between them).
//   - Transport::kPipeInPtyOut  standard input a pipe, standard output and
//                         error a pseudo-terminal in its own (cooked) mode,
//                         as some BBS bridges run doors.
// Everything the program sends is rendered by libvterm, a real terminal
// emulator, so a test reads the screen as the caller would: text by row,
// and colours and bold per cell. By default the terminal speaks CP437 as a
// BBS terminal does (bytes 128-255 and the C0 glyph bytes are drawn as the
// PC shows them, form feed clears the screen); set utf8 for UTF-8 output.
//
// Use:
//   #include "harness/pty_harness.h"
//   tw_harness::Options o;
//   o.argv = {tw_test::bin_dir() + "/QAX_FC", "-L"};
//   o.cwd = dir.path();                      // a tw_test::TempDir
//   o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};  // added to (or replacing) ours
//   tw_harness::Harness h(o);                // starts the program
//   ASSERT_TRUE(h.wait_for_text("Please enter your name:"));
//   EXPECT_EQ(h.pc_attr(1, 1), 0x0F);        // bright white on black
//   h.send("\r");                            // keys are bytes
//   EXPECT_EQ(h.wait_exit(), 0);
// Rows and columns are 1-based, as od_set_cursor counts them. Every wait has
// a timeout (default 10 s) and also ends when the program exits. hang_up()
// closes the caller's side: the pty master (the program gets SIGHUP and EIO),
// the pipes (EOF and EPIPE) or the socket (EOF). The destructor kills a
// program that is still running.
//
// Link tw_pty_harness. Text found with contains()/wait_for_text() is UTF-8;
// write CP437 glyphs in tests as their Unicode form ("\u2500" for 196).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/telnet_client.h"

struct VTerm;
struct VTermScreen;

namespace tw_harness {

enum class Transport { kPty, kPipes, kSocket, kPipeInPtyOut };

struct Options {
  std::vector<std::string> argv;  // argv[0] is the program's path (relative: from the test's folder)
  std::string cwd;                // "" = the test's working directory
  std::vector<std::string> env;   // "NAME=value" added to the environment
  bool clear_env = false;         // start from an empty environment (PATH kept)
  Transport transport = Transport::kPty;
  int rows = 25, cols = 80;
  bool utf8 = false;    // the terminal decodes UTF-8 instead of CP437
  bool avatar = false;  // the terminal also obeys AVATAR/0 codes (^L, ^V, ^Y)
  int socket_fd = 10;   // descriptor number of the program's socket end
  // What the terminal answers to ENQ (Ctrl-E), as some terminals do; sent
  // the moment the byte is read, so the answer never waits for the test.
  std::string answerback;
  bool reports_cursor = true;       // the terminal answers ESC [ 6 n
  bool draws_control_bytes = true;  // CP437: a PC-style terminal (false: a VT-type one, see Renderer)
  bool ambiguous_wide = false;      // UTF-8 boxes and suits drawn two cells wide (see Renderer)
  bool telnet_client = false;       // socket: a telnet program that starts in line mode
};

struct CellInfo {
  std::string text;  // UTF-8, " " for an empty cell
  int fg = -1;       // ANSI colour 0-7 (8-15 when the terminal reports them so), -1 default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// A terminal screen on its own: feed it bytes, read the screen. Harness
// renders through one; tests of the encoder can use one directly to check
// that the bytes draw what the door believes it drew.
class Renderer {
 public:
  // telnet: undo the doubling of 0xFF (socket callers).
  Renderer(int rows = 25, int cols = 80, bool utf8 = false, bool telnet = false);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void feed(const std::string& bytes);
  // Another window size; what fits stays where it was.
  void resize(int rows, int cols);
  // An AVATAR terminal: ^L clears in cyan, ^V commands and ^Y repeats are obeyed.
  void set_avatar(bool on) { avatar_ = on; }
  // What the door's bytes meet on the way or at the other end:
  // every LF turned into CR LF (a BBS's stdio bridge that does so)...
  void set_line_feeds_to_crlf(bool on) { crlf_ = on; }
  // ...a VT-type terminal that neither draws nor moves for the C0 glyph
  // bytes (1-6, 11, 14-26, 28-31) and 127 (CP437 only)...
  void set_draws_control_bytes(bool on) { draws_controls_ = on; }
  // ...a terminal whose own colours are no palette colour (the reset's
  // colours, and what an erase without a colour leaves): see
  // uses_default_colours...
  void set_odd_default_colours();
  // ...a UTF-8 terminal that draws East Asian ambiguous-width characters
  // (boxes, blocks, suits) two cells wide.
  void set_ambiguous_wide(bool on) { ambiguous_wide_ = on; }
  // The cell's look depends on the terminal's own colours: its background,
  // or for a glyph its foreground, is the default.
  bool uses_default_colours(int r, int c) const;
  // Answers the terminal gives (cursor position reports), taken once.
  std::string take_answers();

  std::string row(int r) const;     // trailing blanks removed
  std::string screen_text() const;  // rows joined with '\n', trailing empty rows dropped
  bool contains(const std::string& text) const { return find_row(text) != 0; }
  int find_row(const std::string& text) const;  // first row holding text, 0 when none
  CellInfo cell(int r, int c) const;
  // The cell's colours as a PC attribute byte (bits 0-2 fg, 3 bright, 4-6 bg,
  // 7 blink); default colours count as grey on black.
  int pc_attr(int r, int c) const;
  // The cell's character as Unicode (0x20 for an empty cell).
  unsigned code_point(int r, int c) const;
  void cursor(int* r, int* c) const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  int rows_, cols_;
  void feed_byte(unsigned char b, std::string* text);
  void feed_glyph(unsigned char b, std::string* text);

  void feed_utf8(unsigned char b, std::string* text);

  bool utf8_, telnet_;
  bool crlf_ = false;
  bool draws_controls_ = true;
  bool ambiguous_wide_ = false;
  unsigned utf8_code_ = 0;
  int utf8_left_ = 0;
  bool iac_pending_ = false;
  bool option_pending_ = false;
  bool avatar_ = false;
  int avt_state_ = 0;  // where in an AVATAR code the last byte left us
  unsigned char avt_arg_ = 0;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

class Harness {
 public:
  explicit Harness(const Options& options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Sends bytes to the program as typed keys.
  void send(const std::string& bytes);
  void send_line(const std::string& text) { send(text + "\r"); }

  // Reads what the program sent so far (up to timeout_ms); false when the
  // program has ended and all its output is read.
  bool pump(int timeout_ms);
  // Waits until `text` is on the screen. False on timeout or when the
  // program ended without showing it.
  bool wait_for_text(const std::string& text, int timeout_ms = 10000);
  // Waits until `text` has left the screen.
  bool wait_for_no_text(const std::string& text, int timeout_ms = 10000);
  // Waits until the raw output contains `bytes`.
  bool wait_for_output(const std::string& bytes, int timeout_ms = 10000);
  // Waits for the program to end and returns its exit code (0-255), or
  // 128 + signal; -1 on timeout (the program is then killed).
  int wait_exit(int timeout_ms = 10000);
  bool running();
  // The program has ended and all its output is read.
  bool finished() const;

  // Closes the caller's side of the connection.
  void hang_up();
  // The caller's window takes another size: the pty's (the program gets
  // SIGWINCH) and the rendered screen's. Pty transport only.
  void resize(int rows, int cols);
  // Sends a signal to the program.
  void signal(int sig);

  // ---- the rendered screen (1-based); see Renderer
  const Renderer& screen() const { return term_; }
  std::string row(int r) const { return term_.row(r); }
  std::string screen_text() const { return term_.screen_text(); }
  bool contains(const std::string& text) const { return term_.contains(text); }
  int find_row(const std::string& text) const { return term_.find_row(text); }
  CellInfo cell(int r, int c) const { return term_.cell(r, c); }
  int pc_attr(int r, int c) const { return term_.pc_attr(r, c); }
  void cursor(int* r, int* c) const { term_.cursor(r, c); }

  // The pseudo-terminal's output processing is on (its OPOST flag).
  bool pty_output_processing() const;
  const TelnetClient* telnet() const { return client_.get(); }

  // ---- raw bytes
  const std::string& raw_output() const { return raw_; }   // as received (socket: with 0xFF doubled)
  const std::string& stderr_text() const { return err_; }  // pipes and socket transports
  int pid() const { return pid_; }
  int socket_fd() const { return opt_.socket_fd; }

 private:
  void start();
  void start_child(const std::string& slave_name, int in_pipe[2], int out_pipe[2], int err_pipe[2], int sock[2],
                   std::vector<char*>& argv, std::vector<char*>& envp);
  // Bytes to the program as they are (no telnet client between).
  void send_raw(const std::string& bytes);
  void reap(bool block);
  void close_caller_fds();

  Options opt_;
  int pid_ = -1;
  int in_fd_ = -1;   // we write keys here
  int out_fd_ = -1;  // we read output here
  int err_fd_ = -1;  // stderr pipe (pipes/socket transports)
  bool exited_ = false;
  int exit_code_ = -1;
  bool out_eof_ = false;
  std::string raw_;
  std::string err_;
  Renderer term_;
  std::unique_ptr<TelnetClient> client_;
  int pty_fd_ = -1;  // the pty master of kPipeInPtyOut
};

// CP437 byte to Unicode, as a PC shows it (glyphs for 1-31 and 127).
unsigned cp437_glyph(unsigned char byte);

}  // namespace tw_harness
