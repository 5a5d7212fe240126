// A fresh program for each input: a new door::Program (settings, league
// file, the players', messages' and league's contexts), the door library
// reset, a memory caller attached (no terminal), and an empty data
// directory in the scratch folder made the working directory (the program's
// data directory is the working directory).
#pragma once

#include <string>
#include <type_traits>

#include "door/app.h"
#include "doorlib/testing.h"

namespace tw_fuzz {

// The program of this input; valid until the next fresh_program.
door::Program& fresh_program(const od_testing::CallerOptions& caller = od_testing::CallerOptions());
// Another run in the same data directory: a new door::Program, the door
// library reset and a new memory caller; the files stay as they are.
door::Program& next_program(const od_testing::CallerOptions& caller = od_testing::CallerOptions());
// The program fresh_program made last.
door::Program& program();
// The data directory of the program (absolute), with its separator at the
// end; it holds the empty folders IN, OUT and OUTBOUND.
const std::string& data_dir();

// Makes the program BBS 2 of a league of three (BBS 1 the coordinator at
// 1:1/1, BBS 2 at 1:1/2, BBS 3 at 1:1/3; all partners), league ID 001.
void join_test_league(core::Config& config);

// Scripts `keys` as the caller's typing, one key a chunk (an escape
// sequence stays whole), so that clearing the key buffer drops nothing that
// was typed after the prompt.
void type_keys(const std::string& keys);

// Runs `body` (what it returns, a halt for instance, is dropped); the door
// ending through od_exit (the memory caller turns it into an exception, for
// instance when the scripted keys run out) ends it early, and the caller may
// go on afterwards. Returns the exit code, or kReturned when the body
// returned.
constexpr int kReturned = -1000;
template <class F>
int run_door(F body) {
  try {
    if constexpr (std::is_void_v<decltype(body())>)
      body();
    else
      static_cast<void>(body());
  } catch (const od_testing::ExitCalled& e) {
    od_testing::resume_after_exit();
    return e.code;
  }
  return kReturned;
}

}  // namespace tw_fuzz
