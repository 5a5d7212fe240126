#include "testing.h"

#include "door_state.h"
#include "opendoor.h"

namespace od_testing {

namespace {
[[noreturn]] void throw_exit(int code) { throw ExitCalled{code}; }
}  // namespace

void reset_library() {
  od::reset_state();
  od_control = OdControl();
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
  return *s.memory;
}

od::MemoryChannel& caller() { return *od::state().memory; }
const od::Screen& screen() { return od::state().term.screen(); }
od::Terminal& terminal() { return od::state().term; }

std::string row(int r) { return screen().row_text(r); }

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

bool screen_contains(const std::string& text) {
  for (int r = 1; r <= od::Screen::kRows; ++r)
    if (screen().row_text(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace od_testing
