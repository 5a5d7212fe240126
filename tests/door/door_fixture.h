// Helpers for the end-to-end tests of the real QAX_FC: a data folder with a
// configuration, players, day and date, callers on their nodes, the door log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/pty_harness.h"
#include "players/players.h"
#include "support/player_files.h"
#include "support/support.h"

namespace door_test {

// Generous: several doors and a loaded machine.
constexpr int kWait = 30000;

inline std::string config(const std::string& max_games = "5", const std::string& length = "0") {
  return "SysopName Test Sysop\nSystemName Test Board\nBBSDir ./\nMaxGames " + max_games + "\nLength " + length +
         "\nLeague 001\nThisBBSAddress 1:1/0\nNetMailDir ./netmail/\n;DisableLogging\nCrash No\nHold No\n"
         "EraseOnSend Yes\nInboundDir ./inbound/\nTotalNodes 4\n";
}

inline std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xFF), static_cast<char>((day >> 8) & 0xFF)};
}

// A tournament on `day` whose daily maintenance is already done today.
inline void tournament(const std::vector<tw_test::Player>& players, int16_t day, const std::string& cfg = config()) {
  tw_test::write_file("QAX_FC.CFG", cfg);
  tw_test::write_players(players);
  tw_test::write_file("CURRENT.DAY", day_bytes(day));
  tw_test::write_file("QAX_FC_D.DAT", players::today_date_text() + "\n");
}

inline std::string program() { return tw_test::bin_dir() + "/QAX_FC"; }

inline tw_harness::Options run(const tw_test::TempDir& dir, std::vector<std::string> args,
                               tw_harness::Transport t = tw_harness::Transport::kPty) {
  tw_harness::Options o;
  o.argv = {program()};
  for (std::string& a : args) o.argv.push_back(a);
  o.cwd = dir.path();
  o.transport = t;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  return o;
}

// A local caller on a node.
inline tw_harness::Options local(const tw_test::TempDir& dir, int node) {
  return run(dir, {"-L", "-C", "-N", std::to_string(node)});
}

inline void sign_on(tw_harness::Harness& h, const std::string& name) {
  ASSERT_TRUE(h.wait_for_text("Please enter your name:", kWait)) << h.screen_text();
  h.send_line(name);
}

// Signs on a known player and goes on to the main menu.
inline void to_menu(tw_harness::Harness& h, const std::string& name) {
  sign_on(h, name);
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
}

// Signs on a newcomer, joins with `handle` and goes on to the main menu.
inline void join(tw_harness::Harness& h, const std::string& name, const std::string& handle) {
  sign_on(h, name);
  ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament", kWait)) << h.screen_text();
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Please enter the handle you want to use:", kWait));
  h.send_line(handle);
  ASSERT_TRUE(h.wait_for_text("Would you like to read the instructions", kWait));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
}

inline void quit(tw_harness::Harness& h) {
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue", kWait)) << h.screen_text();
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
}

// Every door log of the folder (QAX<node>.LOG).
inline std::string door_log() {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("QAX", 0) == 0 && e.path().extension() == ".LOG")
      all += tw_test::read_file(e.path().string());
  return all;
}

inline int records_in(const std::string& path = "PLAYER.DAT") {
  return static_cast<int>(tw_test::file_size(path) / static_cast<long long>(players::kPlayerRecordSize));
}

// One message record of a player message file: sender handle, real name,
// BBS number, text length, text.
inline std::string message_record(const std::string& handle, const std::string& real_name, const std::string& text) {
  std::string r(76, '\0');
  r.replace(0, handle.size(), handle);
  r.replace(21, real_name.size(), real_name);
  r[74] = static_cast<char>(text.size() & 0xFF);
  r[75] = static_cast<char>((text.size() >> 8) & 0xFF);
  return r + text;
}

// Keeps the screen up to date until `path` exists (or not).
inline bool wait_for_file(tw_harness::Harness& h, const std::string& path, bool present, int timeout_ms = kWait) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (tw_test::exists(path) == present) return true;
    h.pump(50);
  }
  return tw_test::exists(path) == present;
}

}  // namespace door_test
