/*
 * Test helpers for league tests. They build player records and league or player message records,
 * pack them into the byte layouts the program reads, and read player files and netmail folders
 * back for checks. Archives are written through libzip, and listed or built with the unzip and zip
 * command-line tools. LeagueTest::SetUp attaches an in-memory caller, creates the working folders,
 * sets the league settings and pins the league clock. league() then writes INTERBBS.CFG and reads
 * it into run.config.
 */
#include "league_fixture.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/ids.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "messages/messages.h"
#include "players/players.h"

namespace fs = std::filesystem;

namespace league_test {

// Node 1 names both 2 and 3 on a single LinkHost line, so each of the other two nodes links only
// to the coordinator.
const char* const kTreeLeague =
    "LinkWith 1:100/1\n"
    "LinkName Coordinator\n"
    "LinkNumber 1\n"
    "LinkHost 2 3\n"
    "LinkWith 1:100/2\n"
    "LinkName Second\n"
    "LinkNumber 2\n"
    "LinkWith 1:100/3\n"
    "LinkName Third\n"
    "LinkNumber 3\n";

// SetUp installs this and fixed_unix_time as the league clock, so every stamp the code under test
// writes is the same on each run.
plat::LocalTime fixed_local_time() {
  plat::LocalTime t{};
  t.year = 2004;
  t.month = 3;
  t.day = 5;
  t.hour = 7;
  t.minute = 8;
  t.second = 45;
  t.hundredths = 12;
  return t;
}

// The same value is used as the entry mtime in write_zip.
long long fixed_unix_time() { return 1078470489; }

// Fields not passed in keep their defaults, except that every record gets win_count 1 and
// game_count 2.
players::PlayerRecord player(const std::string& handle, const std::string& real_name, int16_t bbs, int16_t day,
                             uint32_t wealth, int16_t record_number) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, handle);
  core::set_field(r.real_name, sizeof r.real_name, real_name);
  r.bbs_number = bbs;
  r.last_day = day;
  r.wealth = wealth;
  r.record_number = record_number;
  r.win_count = 1;
  r.game_count = 2;
  return r;
}

// Records are joined with no separator, so read_players can split the bytes again by
// kPlayerRecordSize.
std::string pack(const std::vector<players::PlayerRecord>& records) {
  std::string out;
  for (const players::PlayerRecord& r : records) {
    uint8_t b[players::kPlayerRecordSize];
    players::pack_player(r, b);
    out.append(reinterpret_cast<char*>(b), sizeof b);
  }
  return out;
}

// Each int16 is written low byte first, so 0x0102 becomes the bytes 0x02, 0x01.
std::string reset_marker() {
  std::string m;
  for (int16_t v : league::kResetMarker) {
    m.push_back(static_cast<char>(v & 0xFF));
    m.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return m;
}

// ZIP_TRUNCATE replaces any existing archive. The buffer sources do not own their bytes, so
// `entries` must stay alive until zip_close, which happens inside this call. ZIP_FL_ENC_RAW stores
// names exactly as given.
void write_zip(const std::string& path, const Entries& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    ASSERT_NE(src, nullptr);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << name;
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), 1078470489, 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// A trailing partial record is dropped: 2.5 records' worth of bytes yields 2 records, and a
// missing or empty file yields none.
std::vector<players::PlayerRecord> read_players(const std::string& path) {
  std::string bytes = tw_test::read_file(path);
  std::vector<players::PlayerRecord> out;
  for (size_t off = 0; off + players::kPlayerRecordSize <= bytes.size(); off += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data() + off), &r);
    out.push_back(r);
  }
  return out;
}

std::string league_message(const std::string& to_handle, const std::string& to_real, const std::string& from_handle,
                           const std::string& from_real, int16_t from_bbs, const std::string& text) {
  messages::LeagueMessage m;
  m.recipient_handle = to_handle;
  m.recipient_real_name = to_real;
  m.message.sender_handle = from_handle;
  m.message.sender_real_name = from_real;
  m.message.sender_bbs = from_bbs;
  m.message.text = text;
  return messages::pack_league_message(m);
}

std::string player_message(const std::string& from_handle, const std::string& from_real, int16_t bbs,
                           const std::string& text) {
  messages::PlayerMessage m;
  m.sender_handle = from_handle;
  m.sender_real_name = from_real;
  m.sender_bbs = bbs;
  m.text = text;
  return messages::pack_player_message(m);
}

// A league message record whose stored text length is `length`, with `text` after it.
std::string raw_league_message(const std::string& to_handle, const std::string& to_real, int16_t length,
                               const std::string& text) {
  // Overwrites the two bytes at 72+74, low byte first, so the stored length can disagree with the
  // text appended after the record.
  std::string r = league_message(to_handle, to_real, "Eve", "Eve Evil", 3, "");
  r[72 + 74] = static_cast<char>(length & 0xFF);
  r[72 + 75] = static_cast<char>((length >> 8) & 0xFF);
  return r + text;
}

// Only names longer than four characters that end in lowercase ".msg" are read. They are sorted by
// the number std::stoul parses from the name, so 10.msg comes after 9.msg. A file shorter than a
// netmail header keeps a default header and empty text.
std::vector<Message> netmail(const std::string& dir) {
  std::vector<std::pair<unsigned long, std::string>> names;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n.size() > 4 && n.substr(n.size() - 4) == ".msg") names.emplace_back(std::stoul(n), n);
    }
  std::sort(names.begin(), names.end());
  std::vector<Message> out;
  for (const auto& [number, name] : names) {
    std::string bytes = tw_test::read_file(dir + "/" + name);
    Message m;
    m.file = name;
    if (bytes.size() >= gamesdk::kNetmailHeaderSize) {
      gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &m.header);
      m.text = bytes.substr(gamesdk::kNetmailHeaderSize);
    }
    out.push_back(m);
  }
  return out;
}

namespace {
// Wraps a string in single quotes for the shell. Each embedded quote closes the quoting, adds an
// escaped quote and reopens it, so a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

// unzip -Z1 prints one entry name per line, and its errors are discarded. A failed popen or an
// unreadable archive therefore gives an empty list, and names come back sorted.
std::vector<std::string> zip_entries(const std::string& archive) {
  std::vector<std::string> out;
  std::string cmd = "unzip -Z1 " + quote(archive) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    out.push_back(s);
  }
  pclose(p);
  std::sort(out.begin(), out.end());
  return out;
}

// -j stores only the base names, so entries carry no directory part.
void make_zip(const std::string& archive, const std::vector<std::string>& files) {
  std::string cmd = "zip -q -j " + quote(archive);
  for (const std::string& f : files) cmd += " " + quote(f);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A missing directory gives an empty list rather than an error.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void LeagueTest::SetUp() {
  od_testing::attach_memory_caller();
  od_control.log_support = true;
  od_control.log_file_name = "door.log";
  od_control.bbs_name = "This Board";
  od_control.program_name = core::kProgramName;
  for (const char* d : {"IN", "OUT", "OUTBOUND", "netmail", "inbound"}) fs::create_directory(d);
  core::Settings& settings = run.config.settings;
  settings.league_id = "ABC";
  settings.netmail_dir = "netmail" DIRSEP;
  settings.inbound_dir = "inbound" DIRSEP;
  settings.erase_on_send = 1;
  run.league.clock.local_time = fixed_local_time;
  run.league.clock.unix_time = fixed_unix_time;
}

void LeagueTest::TearDown() {}

// The address is stored in run.config before ReadLeagueConfig reads that same config.
void LeagueTest::league(const std::string& config, const std::string& address) {
  tw_test::write_file("INTERBBS.CFG", config);
  run.config.settings.this_bbs_address = address;
  core::ReadLeagueConfig(run.config);
}

std::string LeagueTest::output() const { return od_testing::transcript(); }
std::string LeagueTest::log() const { return tw_test::read_file(od_control.log_file_name); }

}  // namespace league_test
