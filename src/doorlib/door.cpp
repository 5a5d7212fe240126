// od_control and the od_* operations over one DoorState: start and end,
// keys, the log (the output operations are in output.cpp).
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door_state.h"
#include "dropfile.h"
#include "format.h"
#include "opendoor.h"
#include "platform/platform.h"

OdControl od_control;

namespace od {

namespace {
std::unique_ptr<DoorState> g_state;
constexpr int kWaitSliceMs = 1000;    // how often a key wait looks at the clock
constexpr int kEscapeWaitMs = 150;    // time to tell the Escape key from a sequence
constexpr int kConsoleQuietMs = 100;  // the local console gets output at once after this long without any

}  // namespace

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

DoorState& state() {
  if (!g_state) g_state = std::make_unique<DoorState>();
  return *g_state;
}

void reset_state() {
  g_state.reset();
  g_state = std::make_unique<DoorState>();
}

void after_output() {
  // A caller's line waits for the next flush, so that a screen drawn in many
  // calls goes out as one difference. The sysop's console costs nothing to
  // update: there, output that follows a quiet spell (a batch run's progress
  // after long work) goes out at once.
  DoorState& s = state();
  if (od_control.connection == OdConnection::kLocal && plat::monotonic_ms() - s.settled_ms >= kConsoleQuietMs)
    flush_output();
}

void flush_output(bool end_if_gone) {
  DoorState& s = state();
  s.term.flush();
  s.settled_ms = plat::monotonic_ms();
  if (s.hung_up && end_if_gone && !s.exiting) caller_gone();
}

void attach_terminal() {
  DoorState& s = state();
  Emulation e = Emulation::kAscii;
  if (od_control.plain_output)
    e = Emulation::kPlain;
  else if (od_control.ansi_capable || od_control.rip_capable)
    e = Emulation::kAnsi;
  else if (od_control.avatar_capable)
    e = Emulation::kAvatar;
  if (od_control.avatar_capable && od_control.ansi_capable && !od_control.rip_capable && !od_control.plain_output)
    e = Emulation::kAvatar;
  s.term.set_emulation(e);
  s.term.set_utf8(od_control.utf8_output);
  s.term.set_ascii_art(od_control.ambiguous_wide);
  s.term.set_sink([](const std::string& bytes) {
    DoorState& st = state();
    if (st.hung_up || !st.channel) return;
    if (!st.channel->write(bytes)) st.hung_up = true;
  });
  follow_caller_size();
  // A pause anywhere in the program shows the caller the screen first.
  plat::set_before_sleep([](int ms) {
    if (!g_state || !g_state->initialised) return;
    flush_output(false);
    g_state->settled_ms = plat::monotonic_ms() + ms;
  });
}

void caller_gone() {
  DoorState& s = state();
  s.hung_up = true;
  od_control.exit_reason = OdExitReason::kHangUp;
  od_log_write("Caller dropped carrier");
  od_exit(0, false);
}

namespace {

void check_clock() {
  DoorState& s = state();
  if (plat::hangup_signalled()) caller_gone();
  if (od_control.connection == OdConnection::kMemory || od_control.connection == OdConnection::kLocal) return;
  long long now = plat::monotonic_ms();
  if (od_control.seconds_left > 0 && now - s.start_ms > static_cast<long long>(od_control.seconds_left) * 1000) {
    // Its words (time_up_text) come after the exit handler.
    od_control.exit_reason = OdExitReason::kTimeLimit;
    od_log_write("User's time limit expired");
    od_exit(0, false);
  }
  if (od_control.inactivity_seconds > 0 &&
      now - s.last_key_ms > static_cast<long long>(od_control.inactivity_seconds) * 1000) {
    od_control.exit_reason = OdExitReason::kInactivity;
    od_disp_str("\r\n\r\nInactivity timeout: returning you to the BBS.\r\n");
    od_log_write("Inactivity timeout");
    od_exit(0, false);
  }
}

// Reads what the caller sent, waiting up to timeout_ms (-1 for ever), until
// at least one key is decoded or the time is up.
void fetch_keys(int timeout_ms, bool key_wait) {
  DoorState& s = state();
  if (!s.keys.empty()) return;
  if (s.hung_up) caller_gone();
  flush_output();
  if (!s.channel) return;
  struct Settled {
    ~Settled() { state().settled_ms = plat::monotonic_ms(); }
  } settled;
  long long deadline = timeout_ms < 0 ? -1 : plat::monotonic_ms() + timeout_ms;
  for (;;) {
    check_clock();
    int slice = kWaitSliceMs;
    if (deadline >= 0) {
      long long left = deadline - plat::monotonic_ms();
      if (left < 0) left = 0;
      slice = static_cast<int>(std::min<long long>(left, kWaitSliceMs));
    }
    unsigned char buf[256];
    long n = s.channel->read(buf, sizeof buf, slice, key_wait);
    if (n < 0) caller_gone();
    if (follow_caller_size()) flush_output();
    if (n > 0) {
      s.last_key_ms = plat::monotonic_ms();
      s.decoder.feed(buf, static_cast<size_t>(n), &s.keys);
      // An escape sequence may still be on its way.
      while (s.decoder.pending()) {
        long m = s.channel->read(buf, sizeof buf, kEscapeWaitMs, false);
        if (m < 0) caller_gone();
        if (m == 0) {
          s.decoder.timeout(&s.keys);
          break;
        }
        s.decoder.feed(buf, static_cast<size_t>(m), &s.keys);
      }
      if (!s.keys.empty()) return;
    }
    if (deadline >= 0 && plat::monotonic_ms() >= deadline) return;
    if (n == 0 && deadline >= 0 && slice == 0) return;
  }
}

void parse_config_file() {
  if (!od_control.config_support || od_control.config_file_name.empty()) return;
  FILE* f = std::fopen(od_control.config_file_name.c_str(), "rb");
  if (!f) return;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    // A line longer than the buffer: drop the rest of it.
    if (!line.empty() && line.back() != '\n' && !std::feof(f)) {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (line[start] == ';') continue;
    size_t kend = line.find_first_of(" \t", start);
    std::string keyword = line.substr(start, kend == std::string::npos ? std::string::npos : kend - start);
    std::string value;
    if (kend != std::string::npos) {
      size_t vstart = line.find_first_not_of(" \t", kend);
      if (vstart != std::string::npos) value = line.substr(vstart);
    }
    std::string k = upper(keyword);
    if (k == "SYSOPNAME") {
      od_control.sysop_name = value;
    } else if (k == "SYSTEMNAME") {
      od_control.bbs_name = value;
    } else if (k == "BBSDIR") {
      if (!state().dropfile_from_cmd_line) od_control.dropfile_path = value;
    } else if (k == "DISABLELOGGING") {
      od_control.disable_logging = true;
    } else if (k == "INACTIVITYTIMEOUT") {
      od_control.inactivity_seconds = std::max(0, std::atoi(value.c_str()));
    } else if (od_control.config_keyword_handler) {
      od_control.config_keyword_handler(keyword.c_str(), value.c_str());
    }
  }
  std::fclose(f);
}

[[noreturn]] void fail_start(const std::string& why) {
  std::string msg = od_control.program_name.empty() ? std::string("door") : od_control.program_name;
  msg += ": " + why + "\n";
  std::fputs(msg.c_str(), stderr);
  od_log_write(why.c_str());
  if (state().exit_trap) state().exit_trap(1);
  plat::restore_terminal();
  std::exit(1);
}

void library_help() {
  std::printf(
      "Door switches:\n"
      "  -N x     node number\n"
      "  -L       local mode (no drop file; asks for your name)\n"
      "  -D path  drop file, or the folder that holds it (DOOR32.SYS, DOOR.SYS,\n"
      "           DORINFOn.DEF or CHAIN.TXT)\n"
      "  -U       send box and card characters as UTF-8\n"
      "  -C       send them as code page 437 bytes, whatever the locale says\n"
      "  -?       this help\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace od

using od::state;

// ---------------------------------------------------------------- start and end

void od_parse_cmd_line(const char* text) {
  if (!text) return;
  // Words, double quotes grouping.
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, have = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      have = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (have) words.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur.push_back(*p);
      have = true;
    }
  }
  if (have) words.push_back(cur);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2 || (w[0] != '-' && w[0] != '/')) continue;
    // On Unix a word such as /home/bbs is a path, not a switch.
    if (w[0] == '/' && w.find('/', 1) != std::string::npos) continue;
    char sw = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
    std::string attached = w.substr(2);
    auto value = [&]() -> std::string {
      if (!attached.empty()) return attached;
      if (i + 1 < words.size()) return words[++i];
      return std::string();
    };
    if (w.size() == 2 || sw == 'N' || sw == 'D') {
      switch (sw) {
        case 'N': {
          std::string v = value();
          od_control.node_number = static_cast<int16_t>(std::clamp(std::atoi(v.c_str()), 0, 32767));
          state().node_from_cmd_line = true;
          break;
        }
        case 'L':
          od_control.force_local = true;
          break;
        case 'D':
          od_control.dropfile_path = value();
          state().dropfile_from_cmd_line = true;
          break;
        case 'U':
          od_control.utf8_requested = true;
          break;
        case 'C':
          od_control.cp437_requested = true;
          break;
        case '?':
        case 'H':
          od_control.help_requested = true;
          if (od_control.cmd_line_help_handler) {
            od_control.cmd_line_help_handler();
          } else {
            od::library_help();
            if (state().exit_trap) state().exit_trap(1);
            std::exit(1);
          }
          break;
        default:
          break;
      }
    }
  }
}

void od_init() {
  od::DoorState& s = state();
  od::parse_config_file();
  s.start_ms = s.last_key_ms = plat::monotonic_ms();
  if (s.memory) {
    // Tests: the caller is already connected.
    s.initialised = true;
    return;
  }
  plat::install_signal_handlers();
  if (od_control.force_local) {
    od_control.connection = OdConnection::kLocal;
    // Output to a file or pipe (a batch run for cron) is plain text.
    od_control.plain_output = !plat::is_terminal(1);
    od_control.ansi_capable = !od_control.plain_output;
    od_control.minutes_left = 0;
    od_control.seconds_left = 0;
    od_control.utf8_output = od_control.utf8_requested || (!od_control.cp437_requested && plat::locale_is_utf8());
    if (od_control.caller_name.empty()) od_control.caller_name = od_control.sysop_name;
    plat::console_charset(od_control.utf8_output);
    s.channel = std::make_unique<od::FdChannel>(0, 1, true);
  } else {
    od::DropKind kind;
    std::string where = od_control.dropfile_path;
    std::string path = od::find_drop_file(where, od_control.node_number, &kind);
    if (path.empty()) {
      od::fail_start(where.empty() ? std::string("no drop file path: give -D <path> or set BBSDir")
                                   : "no drop file found at " + where);
    }
    od::DropInfo d;
    std::string error;
    if (!od::read_drop_file(path, kind, &d, &error)) od::fail_start("cannot use drop file " + path + ": " + error);
    od_control.caller_name = d.caller_name;
    od_control.caller_alias = d.caller_alias;
    if (od_control.bbs_name.empty()) od_control.bbs_name = d.bbs_name;
    if (od_control.sysop_name.empty()) od_control.sysop_name = d.sysop_name;
    if (!s.node_from_cmd_line && d.node > 0) od_control.node_number = static_cast<int16_t>(d.node);
    od_control.ansi_capable = d.ansi;
    od_control.avatar_capable = d.avatar;
    od_control.rip_capable = d.rip;
    od_control.minutes_left = d.minutes_left;
    od_control.seconds_left = d.seconds_left;
    od_control.utf8_output = od_control.utf8_requested;
    if (d.kind == od::DropKind::kDoor32 && d.comm_type == 2 && d.socket_handle >= 0 &&
        plat::is_socket(d.socket_handle)) {
      od_control.connection = OdConnection::kSocket;
      s.channel = std::make_unique<od::SocketChannel>(d.socket_handle);
    } else {
      // On Linux every BBS package that does not hand over a socket runs the
      // door on standard input and output (DOOR32.SYS comm type 0 included).
      od_control.connection = OdConnection::kStdio;
      s.channel = std::make_unique<od::FdChannel>(0, 1, true);
    }
  }
  od::attach_terminal();
  s.initialised = true;
  // Nobody answers the probe on a console whose input is no terminal.
  if (!od_control.plain_output && (od_control.connection != OdConnection::kLocal || plat::is_terminal(0)))
    od::probe_terminal();
  char line[160];
  std::snprintf(line, sizeof line, "%s started on node %d for %s", od_control.program_name.c_str(),
                od_control.node_number, od_control.caller_name.empty() ? "(no name)" : od_control.caller_name.c_str());
  od_log_write(line);
}

namespace od {
namespace {

// The caller's last screen at the end of a run: the time limit's words, then
// the screen cleared (clear_on_exit, a caller's line) or left in place with
// the cursor below it in the default colours.
void finish_screen(DoorState& s) {
  bool caller_there = s.initialised && !s.hung_up;
  if (caller_there && od_control.exit_reason == OdExitReason::kTimeLimit)
    od_disp_str(("\r\n\r\n" + od_control.time_up_text + "\r\n").c_str());
  // The last words (time limit, inactivity) reach the caller before any clear.
  flush_output(false);
  if (caller_there) {
    if (od_control.clear_on_exit && od_control.connection != OdConnection::kLocal)
      s.term.clear_screen();
    else
      s.term.leave();
  }
  flush_output(false);
}

}  // namespace
}  // namespace od

void od_exit(int code, bool) {
  od::DoorState& s = state();
  // Called again from the exit handler (the caller's record could not be
  // saved): what it showed still reaches the caller, and the run ends with
  // its code.
  bool again = s.exiting;
  s.exiting = true;
  if (!again && od_control.before_exit_handler) od_control.before_exit_handler();
  od::finish_screen(s);
  char line[64];
  std::snprintf(line, sizeof line, "Exiting, code %d", code);
  if (s.initialised) od_log_write(line);
  if (s.exit_trap) s.exit_trap(code);
  plat::restore_terminal();
  std::fflush(stdout);
  std::exit(code);
}

// ---------------------------------------------------------------- input

int od_get_input(int timeout_ms) {
  od::DoorState& s = state();
  od::fetch_keys(timeout_ms, timeout_ms != 0);
  if (s.keys.empty()) return 0;
  int k = s.keys.front();
  s.keys.pop_front();
  return k;
}

int od_get_key(bool wait) {
  od::DoorState& s = state();
  for (;;) {
    od::fetch_keys(wait ? -1 : 0, wait);
    if (s.keys.empty()) return 0;
    int k = s.keys.front();
    s.keys.pop_front();
    if (k == OD_KEY_DELETE) return 127;
    if (k < 256) return k;
    // Other extended keys mean nothing to a single-key prompt.
    if (!wait && s.keys.empty()) return 0;
  }
}

void od_clear_keybuffer() {
  od::DoorState& s = state();
  s.keys.clear();
  if (s.channel) {
    unsigned char buf[256];
    for (int i = 0; i < 64; ++i) {
      long n = s.channel->read(buf, sizeof buf, 0, false);
      if (n < 0) od::caller_gone();
      if (n == 0) break;
    }
  }
  s.decoder.reset();
}

char od_get_answer(const char* keys) {
  std::string set = keys ? keys : "";
  for (;;) {
    int k = od_get_key(true);
    if (k == '\r') {
      if (set.find('\r') != std::string::npos) return '\r';
      if (set.find('\n') != std::string::npos) return '\n';
      continue;
    }
    int u = std::toupper(k);
    for (char c : set) {
      if (std::toupper(static_cast<unsigned char>(c)) == u) return c;
    }
  }
}

void od_input_str(char* buffer, int max_length, unsigned char lowest, unsigned char highest) {
  if (!buffer || max_length < 0) return;
  int len = 0;
  buffer[0] = '\0';
  for (;;) {
    int k = od_get_key(true);
    if (k == '\r') break;
    if (k == 8 || k == 127) {
      if (len > 0) {
        --len;
        buffer[len] = '\0';
        od_disp_str("\b \b");
      }
      continue;
    }
    if (k < lowest || k > highest || k < 32) continue;
    if (len >= max_length) continue;
    buffer[len++] = static_cast<char>(k);
    buffer[len] = '\0';
    od::DoorState& s = state();
    s.term.put_glyph(static_cast<unsigned char>(k));
    od::after_output();
  }
}

// ---------------------------------------------------------------- log

void od_log_write(const char* text) {
  if (!od_control.log_support || od_control.disable_logging || od_control.log_file_name.empty() || !text) return;
  std::string msg(text);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
  for (char& c : msg)
    if (c == '\n' || c == '\r') c = ' ';
  FILE* f = std::fopen(od_control.log_file_name.c_str(), "ab");
  if (!f) return;
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  plat::LocalTime lt = plat::local_time_now();
  std::fprintf(f, "> %02d %s %02d:%02d:%02d %s\n", lt.day, kMonths[(lt.month + 11) % 12], lt.hour, lt.minute, lt.second,
               msg.c_str());
  std::fclose(f);
}
