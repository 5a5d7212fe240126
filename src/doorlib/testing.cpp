/*
 * Lets tests drive the library without a real connection. attach_memory_caller resets all state,
 * installs a MemoryChannel that the state owns (s.memory keeps a plain pointer to it), makes
 * od_exit throw ExitCalled, copies the caller options into od_control and attaches the terminal.
 * Each screen change then reaches note_screen, which builds the transcript, and every look at the
 * channel first flushes the terminal.
 */
#include "testing.h"

#include "door_state.h"
#include "opendoor.h"

namespace od_testing {

namespace {
[[noreturn]] void throw_exit(int code) { throw ExitCalled{code}; }

// Appends each row whose text differs from the copy noted last time; a row that turned blank is
// noted but adds no line. On a scroll the noted rows move up one, so rows that only moved are not
// taken as changed.
void note_screen(const od::Screen& screen, bool scrolling) {
  od::DoorState& s = od::state();
  if (!s.memory) return;
  std::vector<std::string>& noted = s.memory->noted_rows;
  noted.resize(od::Screen::kRows);
  for (int r = 1; r <= od::Screen::kRows; ++r) {
    std::string text = screen.row_text(r);
    if (text == noted[static_cast<size_t>(r - 1)]) continue;
    noted[static_cast<size_t>(r - 1)] = text;
    if (text.empty()) continue;
    s.memory->transcript += text;
    s.memory->transcript += '\n';
  }
  if (scrolling) {
    noted.erase(noted.begin());
    noted.emplace_back();
  }
}
}  // namespace

void reset_library() {
  od::reset_state();
  od_control = OdControl();
}

void resume_after_exit() {
  od::DoorState& s = od::state();
  s.exiting = false;
  s.hung_up = false;
}

od::MemoryChannel& attach_memory_caller(const CallerOptions& options) {
  reset_library();
  od::DoorState& s = od::state();
  auto ch = std::make_unique<od::MemoryChannel>();
  s.memory = ch.get();
  s.channel = std::move(ch);
  s.exit_trap = throw_exit;
  s.initialised = true;
  od_control.connection = OdConnection::kMemory;
  od_control.ansi_capable = options.ansi;
  od_control.avatar_capable = options.avatar;
  od_control.rip_capable = options.rip;
  od_control.utf8_output = options.utf8;
  od::attach_terminal();
  s.term.reset();
  s.term.set_observer(note_screen);
  s.memory->before_look = [] {
    od::DoorState& st = od::state();
    if (st.initialised && st.memory) st.term.flush();
  };
  return *s.memory;
}

od::MemoryChannel& caller() { return *od::state().memory; }
const od::Screen& screen() { return od::state().term.screen(); }
od::Terminal& terminal() { return od::state().term; }

std::string row(int r) { return screen().row_text(r); }

// Trailing empty rows are cut, but empty rows between others stay: text on rows 1 and 3 gives
// "a\n\nc\n", and an empty screen gives an empty string.
std::string screen_text() {
  std::string all;
  int last = 0;
  for (int r = 1; r <= od::Screen::kRows; ++r)
    if (!screen().row_text(r).empty()) last = r;
  for (int r = 1; r <= last; ++r) {
    all += screen().row_text(r);
    all += '\n';
  }
  return all;
}

std::string transcript() {
  od::DoorState& s = od::state();
  if (s.memory) s.memory->output();  // flushes what is pending
  return s.memory ? s.memory->transcript : std::string();
}

bool screen_contains(const std::string& text) {
  for (int r = 1; r <= od::Screen::kRows; ++r)
    if (screen().row_text(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace od_testing
