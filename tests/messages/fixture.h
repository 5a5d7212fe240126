// A fresh data directory with a memory caller, a few players and helpers
// for message files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "messages/messages.h"
#include "players/players.h"
#include "support/player_files.h"
#include "support/support.h"

namespace messages_test {

using tw_test::make_record;
using tw_test::Player;
using tw_test::write_players;

inline PlayerMessage message(const char* handle, const char* real_name, int16_t bbs, const std::string& text) {
  PlayerMessage m;
  m.sender_handle = handle;
  m.sender_real_name = real_name;
  m.sender_bbs = bbs;
  m.text = text;
  return m;
}

// The records of a player message file, read with the reader under test.
inline std::vector<PlayerMessage> messages_in(const std::string& path) {
  std::vector<PlayerMessage> out;
  ByteReader in = bytes_reader(tw_test::read_file(path));
  PlayerMessage m;
  while (read_player_message(in, &m) == MessageRead::kRecord) out.push_back(m);
  return out;
}

class MessagesTest : public ::testing::Test {
 protected:
  // A caller (ANSI or plain) who is Alice, record 0, of a local game.
  void start(bool ansi = true) {
    od_testing::CallerOptions o;
    o.ansi = ansi;
    od_testing::attach_memory_caller(o);
    od_control.bbs_name = "Home Board";
    reset_run_state();
    reset_settings();
    reset_player_state();
    reset_league_state();
    reset_message_state();
    g_players.current = make_record({"Alice", "Alice Able"}, 0);
  }
  // Each chunk is typed when the program next waits for a key.
  void keys(std::initializer_list<std::string> chunks) {
    for (const std::string& c : chunks) od_testing::caller().add_input(c);
  }
  bool shown(const std::string& text) {
    return od_testing::caller().output().find(text) != std::string::npos ||
           od_testing::transcript().find(text) != std::string::npos;
  }

  tw_test::TempDir dir_;
};

}  // namespace messages_test
