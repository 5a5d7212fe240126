// A fresh program for each input: the settings, run state, league, player
// and message state and the door library reset, a memory caller attached
// (no terminal), and an empty data directory in the scratch folder.
#pragma once

#include <string>

#include "doorlib/testing.h"

namespace tw_fuzz {

// Returns the new data directory, with its separator at the end; it holds
// the empty folders IN, OUT and OUTBOUND. g_run.data_dir names it.
std::string fresh_program(const od_testing::CallerOptions& caller = od_testing::CallerOptions());

// Makes this program BBS 2 of a league of three (BBS 1 the coordinator at
// 1:1/1, BBS 2 at 1:1/2, BBS 3 at 1:1/3; all partners), league ID 001.
void join_test_league();

// Scripts `keys` as the caller's typing, one key a chunk (an escape
// sequence stays whole), so that clearing the key buffer drops nothing that
// was typed after the prompt.
void type_keys(const std::string& keys);

// Runs `body`; the door ending through od_exit (the memory caller turns it
// into an exception, for instance when the scripted keys run out) ends it
// early, and the caller may go on afterwards. Returns the exit code, or
// -1000 when the body returned.
template <class F>
int run_door(F body) {
  try {
    body();
  } catch (const od_testing::ExitCalled& e) {
    od_testing::resume_after_exit();
    return e.code;
  }
  return -1000;
}

}  // namespace tw_fuzz
