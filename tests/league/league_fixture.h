// A data directory set up for the league steps: IN, OUT, OUTBOUND, a
// netmail and an inbound folder, settings, a memory caller, a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/league_file.h"
#include "gamesdk/netmail.h"
#include "league/league.h"
#include "players/record.h"
#include "support/support.h"

namespace league_test {

// League files used by several tests. Partner mode: BBS 1 hosts 2 and 3.
extern const char* const kTreeLeague;

struct Message {
  std::string file;  // "1.msg"
  gamesdk::NetmailHeader header;
  std::string text;  // after the header, its NUL included
};

players::PlayerRecord player(const std::string& handle, const std::string& real_name, int16_t bbs, int16_t day,
                             uint32_t wealth, int16_t record_number);
std::string pack(const std::vector<players::PlayerRecord>& records);
std::vector<players::PlayerRecord> read_players(const std::string& path);

// League message record: recipient handle and real name, then the player message.
std::string league_message(const std::string& to_handle, const std::string& to_real, const std::string& from_handle,
                           const std::string& from_real, int16_t from_bbs, const std::string& text);

// A player message record (the part of a league message record that is
// appended to a player's message file).
std::string player_message(const std::string& from_handle, const std::string& from_real, int16_t bbs,
                           const std::string& text);
// A league message record whose stored text length is `length`, with `text` after it.
std::string raw_league_message(const std::string& to_handle, const std::string& to_real, int16_t length,
                               const std::string& text);

// The entries of a package: name, then content.
using Entries = std::vector<std::pair<std::string, std::string>>;
// The reset marker's bytes, as QAX_FC_N.DAT holds them.
std::string reset_marker();
// An archive as a peer's archiver writes it (libzip); every entry carries the
// same fixed time, as the files of one package do however it travels.
void write_zip(const std::string& path, const Entries& entries);

// Stored messages in a netmail folder, in number order.
std::vector<Message> netmail(const std::string& dir = "netmail");
// Entry names of a ZIP archive (Info-ZIP's unzip), sorted.
std::vector<std::string> zip_entries(const std::string& archive);
// Makes a ZIP archive of the given files (Info-ZIP's zip, names without folders).
void make_zip(const std::string& archive, const std::vector<std::string>& files);
std::vector<std::string> files_in(const std::string& dir);

// The state of one run, as the program owns it.
struct LeagueRun {
  LeagueRun() = default;
  LeagueRun(const LeagueRun&) = delete;
  core::Config config;
  players::Context players{config};
  messages::Context messages{players};
  league::Context league{config, players, messages};
};

class LeagueTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes INTERBBS.CFG, sets this BBS's address and reads the league file.
  void league(const std::string& config, const std::string& address);
  std::string output() const;  // everything shown to the caller so far
  std::string log() const;     // the door log
  tw_test::TempDir dir_;
  LeagueRun run;  // fresh for each test, with the fixed clock
};

plat::LocalTime fixed_local_time();  // 5 March 2004, 07:08:09.12
long long fixed_unix_time();         // 1078470489

}  // namespace league_test
