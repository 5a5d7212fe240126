// Test support: connect a memory caller instead of a terminal, script the
// keys, read the screen and the bytes sent, and turn od_exit into an
// exception the test can catch.
#pragma once

#include <string>

#include "channel.h"
#include "terminal.h"

namespace od_testing {

// Thrown by od_exit (after the exit handler ran) while a memory caller is attached.
struct ExitCalled {
  int code;
};

struct CallerOptions {
  bool ansi = true;
  bool avatar = false;
  bool rip = false;
  bool utf8 = false;
};

// Resets od_control and the library, and attaches a memory caller.
od::MemoryChannel& attach_memory_caller(const CallerOptions& options = CallerOptions());
// Resets the library state and od_control without attaching anything.
void reset_library();
// After an ExitCalled: the same caller goes on, screen and settings kept, as
// if the door had not ended (scripted keys may be added again).
void resume_after_exit();

od::MemoryChannel& caller();
const od::Screen& screen();
od::Terminal& terminal();
// Rows of the screen as text (CP437 bytes), trailing blanks removed.
std::string row(int r);
// The whole screen, one line per row, trailing empty rows removed.
std::string screen_text();
// True when `text` appears on some row of the screen.
bool screen_contains(const std::string& text);
// The text the caller was shown, in order: at every flush (key wait, pause,
// exit), the rows that changed since the flush before, one line each. The
// bytes themselves only hold what changed, so text is looked for here.
std::string transcript();

}  // namespace od_testing
