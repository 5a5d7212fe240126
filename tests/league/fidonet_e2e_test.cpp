// The league over a real FidoNet stack: three BBSs on this machine, each
// with the real program, CrashMail II for its *.msg netmail and binkd as its
// mailer on 127.0.0.1 with session passwords (or binkd alone, the packages
// attached in its outbound by the door). A round of the mail is what a
// sysop's jobs do: OUTBOUND or MAINTAIN, `crashmail SCAN`, binkd sessions,
// `crashmail TOSS`, INBOUND. BBS 3 lies in another zone.
//
// Checked: players and messages reach every member (partner links and the
// wagon wheel), each message once, also when a package arrives under a
// clash name; the flow files carry the flavour of Crash and Hold; every
// archive arrives byte for byte as sent; the first package of an empty
// netmail folder goes out; the package netmail is imported, not killed;
// with BINKLEY or in BSO mode binkd deletes the archive once sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fidonet_stack.h"
#include "gamesdk/netmail.h"
#include "harness/pty_harness.h"
#include "league/inbound_names.h"
#include "league_fixture.h"
#include "players/record.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace fidonet_test;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

struct Scenario {
  const char* name;
  bool wagon_wheel;
  bool binkley;           // BINKLEY on the door's command lines
  bool bso;               // binkd alone: BsoOutbound, no CrashMail
  const char* rename_as;  // binkd's rename-style for a taken name
};

struct Caller {
  std::string real_name, handle;
};

struct Bbs {
  FtnNode ftn;
  std::string name;
  std::string door;  // the door folder
  Caller player;
  char flavour;  // the second letter of its flow files: d(irect), f(low), c(rash), h(old)
  std::string path(const std::string& n) const { return door + "/" + n; }
};

uint8_t card(int suit, int rank /* 1 Ace ... 13 King */) {
  return static_cast<uint8_t>(suit * 13 + (rank == 1 ? 13 : rank - 1));
}

std::string league_file(bool wagon) {
  std::string f = wagon ? "Use_Wagon_Wheel TRUE\n" : "";
  f += "LinkWith 1:100/1\nLinkName Board One\nLinkNumber 1\n";
  if (!wagon) f += "LinkHost 2\n";
  f += "LinkWith 1:100/2\nLinkName Board Two\nLinkNumber 2\n";
  if (!wagon) f += "LinkHost 3\n";
  f += "LinkWith 2:200/3\nLinkName Board Three\nLinkNumber 3\n";
  return f;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t = *std::localtime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d\n", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  return text;
}

size_t count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool is_archive(const std::string& name) { return name.rfind("FC", 0) == 0; }

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FidonetE2E : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (binkd_program().empty() || (!GetParam().bso && crashmail_program().empty()))
      GTEST_SKIP() << "binkd and crashmail are not installed (scripts/deps.sh installs the Debian packages "
                      "binkd and crashmail)";
    started_ = std::chrono::steady_clock::now();
    const char* names[] = {"Board One", "Board Two", "Board Three"};
    const char* addresses[] = {"1:100/1", "1:100/2", "2:200/3"};
    const Caller players[] = {{"Carol Cooper", "Carol"}, {"Alice Archer", "Alice"}, {"Bob Baker", "Bob"}};
    for (int i = 0; i < 3; ++i) {
      Bbs b;
      b.ftn.number = i + 1;
      b.ftn.address = addresses[i];
      b.ftn.ftn = root_.path() + "/f" + std::to_string(i + 1);
      b.ftn.port = free_port();
      b.name = names[i];
      b.door = root_.path() + "/b" + std::to_string(i + 1);
      b.player = players[i];
      // Board Two sends crash, Board Three holds; CrashMail sends plain
      // attaches direct.
      b.flavour = i == 1 ? 'c' : i == 2 ? 'h' : GetParam().bso ? 'f' : 'd';
      bbs_.push_back(b);
    }
    std::vector<FtnNode> nodes;
    for (const Bbs& b : bbs_) nodes.push_back(b.ftn);
    for (const Bbs& b : bbs_) {
      write_binkd_config(b.ftn, nodes, GetParam().rename_as);
      fs::create_directories(b.ftn.netmail());
      if (!GetParam().bso) write_crashmail_config(b.ftn, nodes);
      write_door(b);
    }
    for (Bbs& b : bbs_) start_server(b);
  }

  void TearDown() override {
    servers_.clear();  // stops every binkd by its process id
    if (started_.time_since_epoch().count() != 0) {
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      std::printf("[ %s ] three BBSs over CrashMail/binkd: %.1f s\n", GetParam().name, s);
      RecordProperty("seconds", std::to_string(s));
    }
  }

  void write_door(const Bbs& b) {
    fs::create_directories(b.door);
    int i = b.ftn.number - 1;
    std::string cfg = "SysopName Sysop " + std::to_string(b.ftn.number) + "\nSystemName " + b.name +
                      "\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\nThisBBSAddress " + b.ftn.address +
                      "\nNetMailDir " + b.ftn.netmail() + "/\n;DisableLogging\nCrash " + (i == 1 ? "Yes" : "No") +
                      "\nHold " + (i == 2 ? "Yes" : "No") + "\nEraseOnSend Yes\nInboundDir " + b.ftn.inbound() +
                      "/\nTotalNodes 1\n";
    // The outbound serves the BBS's own zone: BBS 3 says so, the others leave it to the address.
    if (GetParam().bso) cfg += "BsoOutbound " + b.ftn.outbound() + (b.ftn.number == 3 ? "/ 2\n" : "\n");
    write_file(b.path("QAX_FC.CFG"), cfg);
    write_file(b.path("INTERBBS.CFG"), league_file(GetParam().wagon_wheel));
    // Today's maintenance is done: only the batch runs below make packages.
    write_file(b.path("QAX_FC_D.DAT"), today());
  }

  // binkd as a server on its port; another port when that one was taken meanwhile.
  void start_server(Bbs& b) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto server = std::make_unique<Background>(std::vector<std::string>{binkd_program(), "-s", b.ftn.binkd_cfg()},
                                                 b.ftn.ftn, b.ftn.log("binkd-server"));
      if (wait_for_log(*server, b.ftn.log("binkd"), "servmgr listen on 127.0.0.1:" + std::to_string(b.ftn.port))) {
        servers_.push_back(std::move(server));
        return;
      }
      server->stop();
      b.ftn.port = free_port();
      std::vector<FtnNode> nodes;
      for (const Bbs& x : bbs_) nodes.push_back(x.ftn);
      for (const Bbs& x : bbs_) write_binkd_config(x.ftn, nodes, GetParam().rename_as);
    }
    FAIL() << "binkd did not start on BBS " << b.ftn.number << "\n" << read_file(b.ftn.log("binkd-server"));
  }

  // ---------------------------------------------------------------- the door

  void batch(const Bbs& b, const std::string& mode) {
    Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", mode};
    if (GetParam().binkley) o.argv.push_back("BINKLEY");
    o.cwd = b.door;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    Harness h(o);
    EXPECT_EQ(h.wait_exit(60000), 0) << mode << " on BBS " << b.ftn.number << "\n" << h.screen_text();
  }

  std::unique_ptr<Harness> visit(const Bbs& b, const Caller& c) {
    std::string drop = b.path("DOOR32.SYS");
    write_file(drop, "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\n" + c.real_name + "\r\nAlias\r\n10\r\n60\r\n1\r\n1\r\n");
    Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", "-N", "1", "-D", drop};
    o.cwd = b.door;
    o.transport = Transport::kPipes;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    return std::make_unique<Harness>(o);
  }

  void leave(Harness& h) {
    h.hang_up();
    EXPECT_EQ(h.wait_exit(), 0);
  }

  void join(const Bbs& b) {
    auto h = visit(b, b.player);
    ASSERT_TRUE(h->wait_for_text("Would you like to join the Tournament")) << h->screen_text() << h->stderr_text();
    h->send("Y");
    ASSERT_TRUE(h->wait_for_text("Please enter the handle you want to use:")) << h->screen_text();
    h->send(b.player.handle + "\r");
    ASSERT_TRUE(h->wait_for_text("read the instructions")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    leave(*h);
  }

  std::vector<players::PlayerRecord> players_of(const Bbs& b) {
    return league_test::read_players(b.path("PLAYER.DAT"));
  }

  // A game nearly won (`in_hand` hearts left in the columns), played to the end.
  void play_and_win(const Bbs& b, int in_hand) {
    std::vector<players::PlayerRecord> all = players_of(b);
    ASSERT_EQ(all.size(), 1u);
    players::PlayerRecord& p = all[0];
    p.saved_game = 1;
    p.game_count = 1;
    for (int i = 0; i < in_hand; ++i) p.columns[i][0] = card(0, 14 - in_hand + i);
    p.home_cells[0] = card(0, 13 - in_hand);
    for (int s = 1; s < 4; ++s) p.home_cells[s] = card(s, 13);
    write_file(b.path("PLAYER.DAT"), league_test::pack(all));

    auto h = visit(b, b.player);
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text() << h->stderr_text();
    h->send("P");
    ASSERT_TRUE(h->wait_for_text("Do you need instructions")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Do you wish to continue your saved game")) << h->screen_text();
    h->send("Y");
    ASSERT_TRUE(h->wait_for_text("Move: ? to ?")) << h->screen_text();
    h->send("1");
    ASSERT_TRUE(h->wait_for_text("Move: 1 to ?")) << h->screen_text();
    h->send("Z");
    ASSERT_TRUE(h->wait_for_text("Congratulations!")) << h->screen_text();
    ASSERT_TRUE(h->wait_for_text("Do you wish to play another game (Y/n)?")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    leave(*h);
  }

  void write_to(const Bbs& from, const Bbs& to, const std::string& text) {
    auto h = visit(from, from.player);
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    h->send("S");
    ASSERT_TRUE(h->wait_for_text("Do you want to view the list of players")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Enter the name of the person you want to send mail to:")) << h->screen_text();
    h->send(to.player.handle + "\r");
    ASSERT_TRUE(h->wait_for_text("Do you mean " + to.player.handle)) << h->screen_text();
    h->send("Y");
    ASSERT_TRUE(h->wait_for_text("To: " + to.player.handle + " on " + to.name)) << h->screen_text();
    h->send(text + "\x1a");
    ASSERT_TRUE(h->wait_for_text("Editor Help")) << h->screen_text();
    h->send("s");
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    leave(*h);
  }

  // The messages waiting for a BBS's own player, as stored.
  std::string mailbox(const Bbs& b) {
    for (const players::PlayerRecord& r : players_of(b))
      if (b.player.real_name == r.real_name) return read_file(b.path(std::to_string(r.record_number) + ".MSG"));
    ADD_FAILURE() << b.player.real_name << " is not on BBS " << b.ftn.number;
    return "";
  }

  // "Alice Archer on BBS 2 has $102", one line per player, sorted.
  std::string standings(const Bbs& b) {
    std::vector<std::string> lines;
    for (const players::PlayerRecord& r : players_of(b))
      lines.push_back(std::string(r.real_name) + " on BBS " + std::to_string(r.bbs_number) + " has $" +
                      std::to_string(r.wealth));
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }

  // ---------------------------------------------------------------- the mail

  void crashmail(const Bbs& b, const char* what) {
    EXPECT_EQ(
        run({crashmail_program(), "SETTINGS", b.ftn.crashmail_prefs(), what}, b.ftn.ftn, b.ftn.log("crashmail-run")), 0)
        << what << " on BBS " << b.ftn.number << "\n"
        << read_file(b.ftn.log("crashmail"));
  }

  // Every node calls every other one (so held mail is picked up too).
  void sessions() {
    for (const Bbs& b : bbs_) {
      std::vector<std::string> argv = {binkd_program(), "-p"};
      for (const Bbs& other : bbs_)
        if (&other != &b) argv.insert(argv.end(), {"-P", other.ftn.address});
      argv.push_back(b.ftn.binkd_cfg());
      EXPECT_EQ(run(argv, b.ftn.ftn, b.ftn.log("binkd-client")), 0) << read_file(b.ftn.log("binkd"));
    }
  }

  bool archives_waiting() {
    for (const Bbs& b : bbs_)
      for (const std::string& n : names_in(b.ftn.inbound()))
        if (league::classify_inbound_name(n, "FC", "TWL").kind != league::InboundNameKind::kNone) return true;
    return false;
  }

  // Rounds of the mail until nothing is queued or waiting. `before_sessions`
  // runs once, in the first round, after the scan.
  void exchange(const std::function<void()>& before_sessions = nullptr) {
    for (int round = 0; round < 8; ++round) {
      if (!GetParam().bso)
        for (const Bbs& b : bbs_) crashmail(b, "SCAN");
      if (round == 0 && before_sessions) before_sessions();
      bool queued_any = false;
      for (const Bbs& b : bbs_) queued_any = queued_any || !queued(b.ftn.outbound()).empty();
      if (!queued_any && !archives_waiting()) return;
      check_flavours();

      // What the flow files list, as it is before sending.
      std::multimap<std::string, std::string> sent;
      for (const Bbs& b : bbs_)
        for (const std::string& f : flow_listed_files(b.ftn.outbound()))
          if (exists(f)) sent.emplace(fs::path(f).filename().string(), read_file(f));
      std::vector<std::vector<std::string>> before;
      for (const Bbs& b : bbs_) before.push_back(names_in(b.ftn.inbound()));

      sessions();
      for (size_t i = 0; i < bbs_.size(); ++i) check_arrivals(bbs_[i], before[i], sent);

      if (!GetParam().bso)
        for (const Bbs& b : bbs_) crashmail(b, "TOSS");
      for (const Bbs& b : bbs_) {
        bool waiting = false;
        for (const std::string& n : names_in(b.ftn.inbound())) waiting = waiting || is_archive(n);
        if (waiting) batch(b, "INBOUND");
      }
    }
    ADD_FAILURE() << "packages still travelling after eight rounds";
  }

  // Every archive that came in with this round's sessions is byte for byte
  // the one the sender's flow file listed (under its own name, also when it
  // was stored under a clash name).
  void check_arrivals(const Bbs& b, const std::vector<std::string>& before,
                      const std::multimap<std::string, std::string>& sent) {
    for (const std::string& n : names_in(b.ftn.inbound())) {
      if (std::find(before.begin(), before.end(), n) != before.end()) continue;
      league::InboundName kind = league::classify_inbound_name(n, "FC", "TWL");
      if (kind.kind == league::InboundNameKind::kNone) continue;
      std::string bytes = read_file(b.ftn.inbound() + "/" + n);
      auto [first, last] = sent.equal_range(kind.own_key);
      bool same = false;
      for (auto it = first; it != last; ++it) same = same || it->second == bytes;
      EXPECT_TRUE(same) << n << " on BBS " << b.ftn.number << " is not what a flow file listed";
      ++compared_;
      if (kind.kind != league::InboundNameKind::kOwn) ++clash_named_;
    }
    EXPECT_TRUE(names_in(b.ftn.insecure()).empty()) << "a session without password on BBS " << b.ftn.number;
  }

  // A BBS's queued flow and packet files carry its flavour (Crash, Hold).
  void check_flavours() {
    for (const Bbs& b : bbs_)
      for (const std::string& f : queued(b.ftn.outbound())) {
        std::string ext = fs::path(f).extension().string();
        EXPECT_EQ(ext[1], b.flavour) << f;
      }
  }

  // A package of this test's own, as if BBS 2 had sent it earlier, under the
  // name of an archive now queued for BBS 3: binkd must store the real one
  // under a clash name.
  void plant_clash(const std::string& text) {
    const Bbs& three = bbs_[2];
    std::string queued_name;
    for (const Bbs& b : bbs_)
      for (const std::string& f : queued(b.ftn.outbound())) {
        if (fs::path(f).stem() != "00c80003" || fs::path(f).extension().string().substr(2) != "lo") continue;
        std::istringstream lines(read_file(f));
        for (std::string line; std::getline(lines, line);) {
          std::string name = fs::path(line).filename().string();
          if (is_archive(name)) queued_name = name;
        }
      }
    ASSERT_FALSE(queued_name.empty()) << "nothing queued for BBS 3";
    std::string pack = root_.path() + "/plant";
    fs::create_directories(pack);
    write_file(pack + "/FROMBBS.DAT", "1:100/2\n");
    write_file(pack + "/QAX_FC_M.3", league_test_message(text));
    league_test::make_zip(three.ftn.inbound() + "/" + queued_name, {pack + "/FROMBBS.DAT", pack + "/QAX_FC_M.3"});
  }

  std::string league_test_message(const std::string& text) {
    return league_test::league_message("Bob", "Bob Baker", "Alice", "Alice Archer", 2, text);
  }

  tw_test::TempDir root_;
  std::vector<Bbs> bbs_;
  std::vector<std::unique_ptr<Background>> servers_;
  std::chrono::steady_clock::time_point started_{};
  int compared_ = 0, clash_named_ = 0;
};

TEST_P(FidonetE2E, ThreeBoardsPlayOverTheMailers) {
  const Scenario& s = GetParam();
  Bbs& one = bbs_[0];
  Bbs& two = bbs_[1];
  Bbs& three = bbs_[2];

  // A player joins and wins a game on every BBS.
  for (const Bbs& b : bbs_) join(b);
  for (int i = 0; i < 3; ++i) play_and_win(bbs_[i], i + 1);  // $101, $102, $103

  // The daily maintenance of each sends its player: the first package of an
  // empty netmail folder is 2.msg (CrashMail never exports 1.msg), named in
  // its text.
  for (const Bbs& b : bbs_) {
    batch(b, "MAINTAIN");
    std::vector<std::string> msgs = names_in(b.ftn.netmail());
    if (s.bso) {
      EXPECT_TRUE(msgs.empty()) << "netmail written in BSO mode";
      continue;
    }
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs[0], "2.msg") << "BBS " << b.ftn.number;
    EXPECT_NE(read_file(b.ftn.netmail() + "/2.msg").find("League package FC"), std::string::npos);
  }
  exchange();
  if (!s.bso) {
    for (const Bbs& b : bbs_)
      EXPECT_NE(read_file(b.ftn.log("crashmail")).find("Exporting message #2 "), std::string::npos)
          << "BBS " << b.ftn.number << "\n"
          << read_file(b.ftn.log("crashmail"));
  }

  const std::string everyone =
      "Alice Archer on BBS 2 has $102\n"
      "Bob Baker on BBS 3 has $103\n"
      "Carol Cooper on BBS 1 has $101\n";
  for (const Bbs& b : bbs_) EXPECT_EQ(standings(b), everyone) << "BBS " << b.ftn.number;

  // A message from every member to a player of another; one of the
  // packages for BBS 3 meets an older one of the same name in its inbound.
  write_to(two, three, "See you at the final table, Bob!");
  write_to(three, one, "Greetings from zone two, Carol.");
  write_to(one, two, "Your move, Alice.");
  for (const Bbs& b : bbs_) batch(b, "OUTBOUND");
  exchange([this] { plant_clash("A package that waited in the inbound."); });
  EXPECT_GE(clash_named_, 1) << "binkd stored no package under a clash name";

  EXPECT_EQ(count(mailbox(three), "See you at the final table, Bob!"), 1u);
  EXPECT_EQ(count(mailbox(three), "A package that waited in the inbound."), 1u);
  EXPECT_EQ(count(mailbox(one), "Greetings from zone two, Carol."), 1u);
  EXPECT_EQ(count(mailbox(two), "Your move, Alice."), 1u);
  {
    auto h = visit(three, three.player);
    // The package under its own name was taken first.
    ASSERT_TRUE(h->wait_for_text("From: Alice on Board Two")) << h->screen_text();
    ASSERT_TRUE(h->wait_for_text("A package that waited in the inbound.")) << h->screen_text();
    leave(*h);
  }
  for (const Bbs& b : bbs_) EXPECT_EQ(standings(b), everyone) << "BBS " << b.ftn.number;
  EXPECT_GE(compared_, 6);

  for (const Bbs& b : bbs_) {
    SCOPED_TRACE("BBS " + std::to_string(b.ftn.number));
    std::vector<std::string> left;
    for (const std::string& n : names_in(b.path("OUTBOUND")))
      if (is_archive(n)) left.push_back(n);
    if (s.bso || s.binkley) {
      // binkd sent the door's own archive and deleted it.
      EXPECT_TRUE(left.empty()) << left.size() << " archives left in OUTBOUND";
    } else {
      // CrashMail sent a copy: the originals stay.
      EXPECT_FALSE(left.empty());
    }
    EXPECT_TRUE(names_in(b.ftn.inbound()).empty());
    EXPECT_NE(read_file(b.ftn.log("binkd")).find("pwd protected session"), std::string::npos);
    if (s.bso) {
      EXPECT_TRUE(names_in(b.ftn.netmail()).empty());
      continue;
    }
    // The package netmail was imported, not killed as empty.
    std::string log = read_file(b.ftn.log("crashmail"));
    EXPECT_EQ(log.find("Killed empty netmail"), std::string::npos) << log;
    bool imported = false;
    for (const league_test::Message& m : league_test::netmail(b.ftn.netmail()))
      imported = imported || ((m.header.attribute & gamesdk::NETMAIL_ATTR_LOCAL) == 0 &&
                              m.text.find("League package FC") != std::string::npos);
    EXPECT_TRUE(imported) << "no package netmail arrived on BBS " << b.ftn.number;
  }
}

INSTANTIATE_TEST_SUITE_P(Mailers, FidonetE2E,
                         ::testing::Values(Scenario{"CrashMailPartnerLinks", false, false, false, ""},
                                           Scenario{"CrashMailWagonWheelBinkley", true, true, false, "extenstion"},
                                           Scenario{"BinkdAloneBso", false, false, true, ""}),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

}  // namespace
