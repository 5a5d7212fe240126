#include "harness/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tw_harness {

namespace {

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void append_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The PC's glyphs for the control range (the C library's CP437 table maps
// these to control characters, so they are listed here).
const unsigned kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

struct HighTable {
  unsigned cp[128];
  HighTable() {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP437");
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {0, 0, 0, 0};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = 4;
      iconv(cd, &ip, &il, &op, &ol);
      cp[b - 128] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24);
    }
    iconv_close(cd);
  }
};

std::string key_name(const std::string& s) { return s.substr(0, s.find('=')); }

}  // namespace

unsigned cp437_glyph(unsigned char byte) {
  static const HighTable high;
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return high.cp[byte - 128];
}

Renderer::Renderer(int rows, int cols, bool utf8, bool telnet)
    : rows_(rows), cols_(cols), utf8_(utf8), telnet_(telnet) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);  // CP437 output is turned into UTF-8 before it is fed
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Renderer::~Renderer() { vterm_free(vt_); }

std::string Renderer::take_answers() {
  std::string all;
  char buf[256];
  size_t got;
  while ((got = vterm_output_read(vt_, buf, sizeof buf)) > 0) all.append(buf, got);
  return all;
}

Harness::Harness(const Options& options)
    : opt_(options), term_(options.rows, options.cols, options.utf8, options.transport == Transport::kSocket) {
  if (opt_.argv.empty()) throw std::invalid_argument("Harness: no program");
  term_.set_avatar(opt_.avatar);
  start();
}

Harness::~Harness() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  close_caller_fds();
  if (err_fd_ >= 0) ::close(err_fd_);
}

void Harness::close_caller_fds() {
  if (in_fd_ >= 0 && in_fd_ != out_fd_) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
  in_fd_ = out_fd_ = -1;
}

void Harness::start() {
  // Environment for the child, prepared before fork.
  std::vector<std::string> env;
  if (!opt_.clear_env) {
    // The locale of whoever runs the tests must not choose the program's
    // character set: a test that wants one says so in opt_.env.
    for (char** e = environ; *e; ++e) {
      std::string k = key_name(*e);
      if (k != "LANG" && k != "LC_ALL" && k != "LC_CTYPE") env.emplace_back(*e);
    }
  } else if (const char* path = getenv("PATH")) {
    env.push_back(std::string("PATH=") + path);
  }
  for (const std::string& add : opt_.env) {
    std::string k = key_name(add);
    for (auto it = env.begin(); it != env.end();) {
      if (key_name(*it) == k)
        it = env.erase(it);
      else
        ++it;
    }
    env.push_back(add);
  }
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = opt_.argv;
  // A relative program path means from here, not from the program's folder.
  if (!args[0].empty() && args[0][0] != '/' && args[0].find('/') != std::string::npos) {
    char here[4096];
    if (getcwd(here, sizeof here)) args[0] = std::string(here) + "/" + args[0];
  }
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, sock[2] = {-1, -1};
  int master = -1;
  std::string slave_name;
  if (opt_.transport == Transport::kPty) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      throw std::runtime_error("Harness: no pseudo-terminal");
    slave_name = ptsname(master);
  } else {
    if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Harness: pipe");
    if (opt_.transport == Transport::kPipes) {
      if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Harness: pipe");
    } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) {
      throw std::runtime_error("Harness: socketpair");
    }
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("Harness: fork");
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    setsid();
    if (opt_.transport == Transport::kPty) {
      int slave = open(slave_name.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      ioctl(slave, TIOCSCTTY, 0);
      struct winsize ws;
      std::memset(&ws, 0, sizeof ws);
      ws.ws_row = static_cast<unsigned short>(opt_.rows);
      ws.ws_col = static_cast<unsigned short>(opt_.cols);
      ioctl(slave, TIOCSWINSZ, &ws);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
    } else {
      int devnull = open("/dev/null", O_RDWR);
      if (opt_.transport == Transport::kPipes) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
      } else {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(sock[1], opt_.socket_fd);  // dup2 clears close-on-exec
      }
      dup2(err_pipe[1], 2);
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (!opt_.cwd.empty() && chdir(opt_.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  if (opt_.transport == Transport::kPty) {
    in_fd_ = out_fd_ = master;
  } else {
    ::close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    if (opt_.transport == Transport::kPipes) {
      ::close(in_pipe[0]);
      ::close(out_pipe[1]);
      in_fd_ = in_pipe[1];
      out_fd_ = out_pipe[0];
    } else {
      ::close(sock[1]);
      in_fd_ = out_fd_ = sock[0];
    }
  }
  // Writing to a program that has gone must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
}

void Harness::send(const std::string& bytes) {
  if (in_fd_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(in_fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(w);
  }
}

void Renderer::feed(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (telnet_) {
      // Telnet: the door sends a data byte 255 twice.
      if (iac_pending_) {
        iac_pending_ = false;
        if (b != 0xFF) continue;  // a command of the door's own: not shown
      } else if (b == 0xFF) {
        iac_pending_ = true;
        continue;
      }
    }
    feed_byte(b, &text);
  }
  vterm_input_write(vt_, text.data(), text.size());
}

namespace {
// The SGR of a PC attribute, from a reset.
std::string sgr_of(unsigned a) {
  static const char kDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0";
  if (a & 8) s += ";1";
  if (a & 0x80) s += ";5";
  s += ";3";
  s += kDigit[a & 7];
  s += ";4";
  s += kDigit[(a >> 4) & 7];
  return s + "m";
}
}  // namespace

// AVATAR/0 codes become their ANSI equivalents for libvterm.
void Renderer::feed_byte(unsigned char b, std::string* text) {
  enum { kText, kCommand, kAttr, kRow, kCol, kRepeatChar, kRepeatCount };
  if (!avatar_) {
    feed_glyph(b, text);
    return;
  }
  switch (avt_state_) {
    case kText:
      if (b == 0x0C)
        *text += sgr_of(0x03) + "\x1b[2J\x1b[H";
      else if (b == 0x16)
        avt_state_ = kCommand;
      else if (b == 0x19)
        avt_state_ = kRepeatChar;
      else
        feed_glyph(b, text);
      return;
    case kCommand: {
      avt_state_ = kText;
      static const char* const kMoves[] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[K"};
      if (b == 1) avt_state_ = kAttr;
      if (b == 2) *text += "\x1b[5m";
      if (b >= 3 && b <= 7) *text += kMoves[b - 3];
      if (b == 8) avt_state_ = kRow;
      return;
    }
    case kAttr:
      *text += sgr_of(b & 0x7F);
      avt_state_ = kText;
      return;
    case kRow:
      avt_arg_ = b;
      avt_state_ = kCol;
      return;
    case kCol:
      *text += "\x1b[" + std::to_string(avt_arg_) + ";" + std::to_string(b) + "H";
      avt_state_ = kText;
      return;
    case kRepeatChar:
      avt_arg_ = b;
      avt_state_ = kRepeatCount;
      return;
    default:
      avt_state_ = kText;
      for (int i = 0; i < b; ++i) feed_glyph(avt_arg_, text);
      return;
  }
}

void Renderer::feed_glyph(unsigned char b, std::string* text) {
  if (utf8_) {
    text->push_back(static_cast<char>(b));
    return;
  }
  // A BBS terminal: PC glyphs for everything but the few control codes it obeys.
  if (b == 12) {
    *text += "\x1b[2J\x1b[H";
  } else if (b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) {
    text->push_back(static_cast<char>(b));
  } else if (b < 32 || b >= 127) {
    append_utf8(text, cp437_glyph(b));
  } else {
    text->push_back(static_cast<char>(b));
  }
}

void Harness::reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    if (WIFEXITED(status))
      exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      exit_code_ = 128 + WTERMSIG(status);
  }
}

bool Harness::finished() const { return exited_ && (out_eof_ || out_fd_ < 0); }

bool Harness::pump(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  bool got_any = false;
  for (;;) {
    reap(false);
    struct pollfd p[2];
    int n = 0;
    int out_idx = -1, err_idx = -1;
    if (out_fd_ >= 0 && !out_eof_) {
      p[n].fd = out_fd_;
      p[n].events = POLLIN;
      p[n].revents = 0;
      out_idx = n++;
    }
    if (err_fd_ >= 0) {
      p[n].fd = err_fd_;
      p[n].events = POLLIN;
      p[n].revents = 0;
      err_idx = n++;
    }
    long long left = deadline - now_ms();
    if (left < 0) left = 0;
    // Once something arrived, only collect what follows at once.
    int wait = got_any || finished() ? 0 : static_cast<int>(std::min<long long>(left, 20));
    int r = ::poll(n ? p : nullptr, static_cast<nfds_t>(n), wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return !finished();
    }
    if (r == 0) {
      if (got_any || finished() || now_ms() >= deadline) return !finished();
      continue;
    }
    char buf[4096];
    if (out_idx >= 0 && (p[out_idx].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = ::read(out_fd_, buf, sizeof buf);
      if (k > 0) {
        // A terminal with an answerback answers ENQ at once, before anything else.
        if (!opt_.answerback.empty())
          for (ssize_t i = 0; i < k; ++i)
            if (buf[i] == '\x05') send(opt_.answerback);
        raw_.append(buf, static_cast<size_t>(k));
        term_.feed(std::string(buf, static_cast<size_t>(k)));

        // Answers of the terminal (cursor position reports) go back to the program.
        std::string answers = term_.take_answers();
        if (!answers.empty()) send(answers);
        got_any = true;
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        out_eof_ = true;  // pty: EIO once the program and its children are gone
      }
    }
    if (err_idx >= 0 && (p[err_idx].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = ::read(err_fd_, buf, sizeof buf);
      if (k > 0) {
        err_.append(buf, static_cast<size_t>(k));
      } else if (k == 0 || errno != EINTR) {
        ::close(err_fd_);
        err_fd_ = -1;
      }
    }
  }
}

bool Harness::wait_for_text(const std::string& text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (contains(text)) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

bool Harness::wait_for_no_text(const std::string& text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (!contains(text)) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

bool Harness::wait_for_output(const std::string& bytes, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (raw_.find(bytes) != std::string::npos) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

int Harness::wait_exit(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    pump(50);
    if (exited_) {
      // Collect the last output.
      for (int i = 0; i < 50 && !finished(); ++i) pump(10);
      return exit_code_;
    }
    if (now_ms() >= deadline) {
      ::kill(pid_, SIGKILL);
      reap(true);
      return -1;
    }
  }
}

bool Harness::running() {
  reap(false);
  return !exited_;
}

void Harness::hang_up() {
  if (opt_.transport == Transport::kPty) {
    // Closing the master hangs the terminal up; keep reading nothing more.
    if (out_fd_ >= 0) ::close(out_fd_);
    in_fd_ = out_fd_ = -1;
    out_eof_ = true;
    return;
  }
  close_caller_fds();
  out_eof_ = true;
}

void Harness::signal(int sig) {
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

// ---------------------------------------------------------------- screen

CellInfo Renderer::cell(int r, int c) const {
  CellInfo info;
  VTermPos pos;
  pos.row = r - 1;
  pos.col = c - 1;
  VTermScreenCell vc;
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return info;
  info.text.clear();
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(&info.text, vc.chars[i]);
  if (info.text.empty()) info.text = " ";
  auto colour = [](const VTermColor& col, bool bg) {
    if (bg ? VTERM_COLOR_IS_DEFAULT_BG(&col) : VTERM_COLOR_IS_DEFAULT_FG(&col)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) return static_cast<int>(col.indexed.idx);
    // An RGB colour: match the standard palette's eight colours.
    static const unsigned char pal[8][3] = {{0, 0, 0},   {224, 0, 0},   {0, 224, 0},   {224, 224, 0},
                                            {0, 0, 224}, {224, 0, 224}, {0, 224, 224}, {224, 224, 224}};
    for (int i = 0; i < 8; ++i)
      if (col.rgb.red == pal[i][0] && col.rgb.green == pal[i][1] && col.rgb.blue == pal[i][2]) return i;
    return -2;
  };
  info.fg = colour(vc.fg, false);
  info.bg = colour(vc.bg, true);
  info.bold = vc.attrs.bold;
  info.blink = vc.attrs.blink;
  info.reverse = vc.attrs.reverse;
  return info;
}

int Renderer::pc_attr(int r, int c) const {
  CellInfo i = cell(r, c);
  static const int pc_from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = i.fg < 0 ? 7 : i.fg;
  int bg = i.bg < 0 ? 0 : i.bg;
  bool bright = i.bold || fg >= 8;
  int attr = pc_from_ansi[fg & 7] | (bright ? 8 : 0) | (pc_from_ansi[bg & 7] << 4) | (i.blink ? 0x80 : 0);
  return attr;
}

std::string Renderer::row(int r) const {
  std::string s;
  for (int c = 1; c <= cols_; ++c) {
    VTermPos pos;
    pos.row = r - 1;
    pos.col = c - 1;
    VTermScreenCell vc;
    if (!vterm_screen_get_cell(screen_, pos, &vc) || vc.chars[0] == 0) {
      s.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(&s, vc.chars[i]);
  }
  size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

std::string Renderer::screen_text() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= rows_; ++r) rows.push_back(row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  return all;
}

int Renderer::find_row(const std::string& text) const {
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(text) != std::string::npos) return r;
  return 0;
}

unsigned Renderer::code_point(int r, int c) const {
  VTermPos pos;
  pos.row = r - 1;
  pos.col = c - 1;
  VTermScreenCell vc;
  if (!vterm_screen_get_cell(screen_, pos, &vc) || vc.chars[0] == 0) return 0x20;
  return vc.chars[0];
}

void Renderer::cursor(int* r, int* c) const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  *r = pos.row + 1;
  *c = pos.col + 1;
}

}  // namespace tw_harness
