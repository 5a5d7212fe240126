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

inline messages::PlayerMessage message(const char* handle, const char* real_name, int16_t bbs,
                                       const std::string& text) {
  messages::PlayerMessage m;
  m.sender_handle = handle;
  m.sender_real_name = real_name;
  m.sender_bbs = bbs;
  m.text = text;
  return m;
}

// The records of a player message file, read with the reader under test.
inline std::vector<messages::PlayerMessage> messages_in(const std::string& path) {
  std::vector<messages::PlayerMessage> out;
  messages::ByteReader in = messages::bytes_reader(tw_test::read_file(path));
  messages::PlayerMessage m;
  while (messages::read_player_message(in, &m) == messages::MessageRead::kRecord) out.push_back(m);
  return out;
}

// The state of a run as far as the messages need it.
struct MessagesRun {
  core::Config config;
  players::Context players{config};
  messages::Context messages{players};
  // Everything fresh again (the contexts keep pointing at their own parts).
  void reset() {
    config = core::Config();
    players = players::Context(config);
    messages = messages::Context(players);
  }
};

class MessagesTest : public ::testing::Test {
 protected:
  // A caller (ANSI or plain) who is Alice, record 0, of a local game.
  void start(bool ansi = true) {
    od_testing::CallerOptions o;
    o.ansi = ansi;
    od_testing::attach_memory_caller(o);
    od_control.bbs_name = "Home Board";
    run.reset();
    run.players.current = make_record({"Alice", "Alice Able"}, 0);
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
  MessagesRun run;
};

}  // namespace messages_test
