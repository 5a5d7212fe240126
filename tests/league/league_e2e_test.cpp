// A league of three BBSs end to end, with the real program: BBS 1 is the
// coordinator, 2 and 3 are members. Each has its own data directory,
// netmail and inbound folders; a small mailer stands in for FidoNet. Callers
// join and win a game on BBS 2 and 3, the daily maintenance and INBOUND runs
// exchange the packages, a message travels from a player on 2 to a player
// on 3, and a RESET on the coordinator resets every member. Once with
// partner links (a chain 1 - 2 - 3) and once with the wagon wheel (hub 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamesdk/netmail.h"
#include "harness/pty_harness.h"
#include "players/record.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

// ASSERT_* cannot return a value; this one does.
#define ASSERT_GE_RETURN(a, b, value) \
  do {                                \
    if (!((a) >= (b))) {              \
      ADD_FAILURE() << #a " < " #b;   \
      return value;                   \
    }                                 \
  } while (0)

namespace {

struct Bbs {
  int number;
  std::string address;
  std::string name;
  std::string dir;  // absolute
  std::string netmail() const { return dir + "/netmail"; }
  std::string inbound() const { return dir + "/inbound"; }
  std::string path(const std::string& name_in_dir) const { return dir + "/" + name_in_dir; }
};

struct Caller {
  std::string real_name;
  std::string handle;
};

const Caller kAlice{"Alice Archer", "Alice"};
const Caller kBob{"Bob Baker", "Bob"};

std::string league_file(bool wagon) {
  if (wagon)
    return "Use_Wagon_Wheel TRUE\n"
           "LinkWith 1:100/1\nLinkName Board One\nLinkNumber 1\n"
           "LinkWith 1:100/2\nLinkName Board Two\nLinkNumber 2\n"
           "LinkWith 1:100/3\nLinkName Board Three\nLinkNumber 3\n";
  return "LinkWith 1:100/1\nLinkName Board One\nLinkNumber 1\nLinkHost 2\n"
         "LinkWith 1:100/2\nLinkName Board Two\nLinkNumber 2\nLinkHost 3\n"
         "LinkWith 1:100/3\nLinkName Board Three\nLinkNumber 3\n";
}

// Card codes: within a suit (hearts, clubs, diamonds, spades) Two to King,
// then the Ace.
uint8_t card(int suit, int rank /* 1 Ace ... 13 King */) {
  return static_cast<uint8_t>(suit * 13 + (rank == 1 ? 13 : rank - 1));
}

std::vector<players::PlayerRecord> players_of(const Bbs& b) {
  std::string bytes = read_file(b.path("PLAYER.DAT"));
  std::vector<players::PlayerRecord> out;
  for (size_t off = 0; off + players::kPlayerRecordSize <= bytes.size(); off += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data() + off), &r);
    out.push_back(r);
  }
  return out;
}

// "Alice Archer on BBS 2 has $102", one line per live player, sorted.
std::string standings(const Bbs& b) {
  std::vector<std::string> lines;
  for (const players::PlayerRecord& r : players_of(b))
    lines.push_back(std::string(r.real_name) + " (" + r.handle + ") on BBS " + std::to_string(r.bbs_number) + " has $" +
                    std::to_string(r.wealth));
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

class LeagueE2E : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* names[] = {"Board One", "Board Two", "Board Three"};
    for (int i = 0; i < 3; ++i) {
      Bbs b;
      b.number = i + 1;
      b.address = "1:100/" + std::to_string(i + 1);
      b.name = names[i];
      b.dir = root_.path() + "/bbs" + std::to_string(i + 1);
      fs::create_directories(b.netmail());
      fs::create_directories(b.inbound());
      write_file(b.path("QAX_FC.CFG"), "SysopName Sysop " + std::to_string(i + 1) + "\nSystemName " + b.name +
                                           "\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\nThisBBSAddress " +
                                           b.address + "\nNetMailDir " + b.netmail() +
                                           "/\n;DisableLogging\nCrash No\nHold No\nEraseOnSend Yes\nInboundDir " +
                                           b.inbound() + "/\nTotalNodes 1\n");
      write_file(b.path("INTERBBS.CFG"), league_file(GetParam()));
      bbs_.push_back(b);
    }
  }

  // A batch run of the program in a BBS's data directory, on its console.
  int batch(const Bbs& b, const std::string& mode, const std::string& question = "", const std::string& answer = "") {
    Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", mode};
    o.cwd = b.dir;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    Harness h(o);
    if (!question.empty()) {
      EXPECT_TRUE(h.wait_for_text(question)) << h.screen_text();
      h.send(answer);
    }
    int code = h.wait_exit(60000);
    EXPECT_EQ(code, 0) << mode << " on BBS " << b.number << "\n" << h.screen_text();
    return code;
  }

  // The mailer: every stored message in every netmail folder goes to the
  // member whose address is its destination, its attached archive moved
  // into that member's inbound folder. Returns the number of messages.
  int deliver_mail() {
    int delivered = 0;
    for (const Bbs& from : bbs_) {
      for (const auto& e : fs::directory_iterator(from.netmail())) {
        std::string bytes = read_file(e.path().string());
        ASSERT_GE_RETURN(bytes.size(), gamesdk::kNetmailHeaderSize, delivered);
        gamesdk::NetmailHeader h;
        gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
        std::string dest =
            std::to_string(h.dest_zone) + ":" + std::to_string(h.dest_net) + "/" + std::to_string(h.dest_node);
        if (h.dest_point) dest += "." + std::to_string(h.dest_point);
        const Bbs* to = nullptr;
        for (const Bbs& b : bbs_)
          if (b.address == dest) to = &b;
        EXPECT_NE(to, nullptr) << "no member at " << dest;
        EXPECT_NE(to, &from) << "a BBS mailed itself";
        EXPECT_EQ(h.attribute & gamesdk::NETMAIL_ATTR_FILE_ATTACHED, gamesdk::NETMAIL_ATTR_FILE_ATTACHED);
        EXPECT_NE(bytes.find("\x01"
                             "FLAGS KFS"),
                  std::string::npos);
        std::string attached = h.subject;
        if (!attached.empty() && attached[0] == '^') attached.erase(0, 1);
        EXPECT_TRUE(fs::path(attached).is_absolute()) << attached;
        EXPECT_TRUE(exists(attached)) << attached;
        if (to && exists(attached)) fs::rename(attached, to->inbound() + "/" + fs::path(attached).filename().string());
        fs::remove(e.path());  // kill/sent
        ++delivered;
      }
    }
    return delivered;
  }

  // INBOUND on every BBS and the mailer, until no mail is left moving.
  void exchange() {
    for (int round = 0; round < 6; ++round) {
      int moved = deliver_mail();
      bool waiting = false;
      for (const Bbs& b : bbs_) waiting = waiting || !fs::is_empty(b.inbound());
      if (moved == 0 && !waiting) return;
      for (const Bbs& b : bbs_) batch(b, "INBOUND");
    }
    ADD_FAILURE() << "packages still travelling after six rounds";
  }

  // A door run for a caller, as the BBS starts it: DOOR32.SYS and the
  // program on standard input/output.
  std::unique_ptr<Harness> visit(const Bbs& b, const Caller& c) {
    std::string drop = b.path("DOOR32.SYS");
    write_file(drop, "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\n" + c.real_name + "\r\nAlias\r\n10\r\n60\r\n1\r\n1\r\n");
    Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", "-N", "1", "-D", drop};
    o.cwd = b.dir;
    o.transport = Transport::kPipes;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    return std::make_unique<Harness>(o);
  }

  void leave(Harness& h) {
    h.hang_up();
    EXPECT_EQ(h.wait_exit(), 0);
  }

  void join(const Bbs& b, const Caller& c) {
    auto h = visit(b, c);
    ASSERT_TRUE(h->wait_for_text("Would you like to join the Tournament")) << h->screen_text() << h->stderr_text();
    h->send("Y");
    ASSERT_TRUE(h->wait_for_text("Please enter the handle you want to use:")) << h->screen_text();
    h->send(c.handle + "\r");
    ASSERT_TRUE(h->wait_for_text("read the instructions")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    leave(*h);
  }

  // Gives the caller's record a game nearly won (`in_hand` hearts left in the
  // columns, the rest home) and plays it to the end: the lowest heart goes
  // home by hand, the others follow on their own.
  void play_and_win(const Bbs& b, const Caller& c, int in_hand) {
    std::vector<players::PlayerRecord> all = players_of(b);
    size_t n = all.size();
    for (size_t i = 0; i < all.size(); ++i)
      if (c.real_name == all[i].real_name) n = i;
    ASSERT_LT(n, all.size()) << c.real_name << " has not joined BBS " << b.number;
    players::PlayerRecord& p = all[n];
    p.saved_game = 1;
    p.game_count = 1;
    for (int i = 0; i < in_hand; ++i) p.columns[i][0] = card(0, 14 - in_hand + i);
    p.home_cells[0] = card(0, 13 - in_hand);
    p.home_cells[1] = card(1, 13);
    p.home_cells[2] = card(2, 13);
    p.home_cells[3] = card(3, 13);
    uint8_t buf[players::kPlayerRecordSize];
    players::pack_player(p, buf);
    std::string bytes = read_file(b.path("PLAYER.DAT"));
    bytes.replace(n * players::kPlayerRecordSize, players::kPlayerRecordSize, reinterpret_cast<char*>(buf),
                  players::kPlayerRecordSize);
    write_file(b.path("PLAYER.DAT"), bytes);

    auto h = visit(b, c);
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

  tw_test::TempDir root_;
  std::vector<Bbs> bbs_;
};

TEST_P(LeagueE2E, ThreeBoardsPlayOneTournament) {
  const Bbs& one = bbs_[0];
  const Bbs& two = bbs_[1];
  const Bbs& three = bbs_[2];

  // Callers join and win a game on BBS 2 and 3 (the first run of the day on
  // each also runs its daily maintenance).
  join(two, kAlice);
  join(three, kBob);
  play_and_win(two, kAlice, 2);  // two cards home and a win: $102
  play_and_win(three, kBob, 3);  // three cards home and a win: $103

  // Each member's daily maintenance sends its players; INBOUND runs and the
  // mailer carry the packages round the league.
  batch(two, "MAINTAIN");
  batch(three, "MAINTAIN");
  exchange();

  const std::string expected =
      "Alice Archer (Alice) on BBS 2 has $102\n"
      "Bob Baker (Bob) on BBS 3 has $103\n";
  for (const Bbs& b : bbs_) EXPECT_EQ(standings(b), expected) << "BBS " << b.number;

  // Alice on BBS 2 writes to Bob on BBS 3.
  {
    auto h = visit(two, kAlice);
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    h->send("S");
    ASSERT_TRUE(h->wait_for_text("Do you want to view the list of players")) << h->screen_text();
    h->send("N");
    ASSERT_TRUE(h->wait_for_text("Enter the name of the person you want to send mail to:")) << h->screen_text();
    h->send("Bob\r");
    ASSERT_TRUE(h->wait_for_text("Do you mean Bob")) << h->screen_text();
    h->send("Y");
    ASSERT_TRUE(h->wait_for_text("To: Bob on Board Three")) << h->screen_text();
    h->send("See you at the final table, Bob!\x1a");
    ASSERT_TRUE(h->wait_for_text("Editor Help")) << h->screen_text();
    h->send("s");
    ASSERT_TRUE(h->wait_for_text("Which:")) << h->screen_text();
    leave(*h);
  }
  EXPECT_TRUE(exists(two.path("OUT/QAX_FC_M.3")));
  batch(two, "OUTBOUND");
  EXPECT_FALSE(exists(two.path("OUT/QAX_FC_M.3")));
  exchange();
  {
    auto h = visit(three, kBob);
    ASSERT_TRUE(h->wait_for_text("From: Alice on Board Two")) << h->screen_text();
    ASSERT_TRUE(h->wait_for_text("See you at the final table, Bob!")) << h->screen_text();
    leave(*h);
  }

  // Every BBS lists both players with the same wealth.
  for (const Bbs& b : bbs_) {
    batch(b, "BULLETINS");
    std::string top = read_file(b.path("TOP15PLY.ASC"));
    EXPECT_NE(top.find("Bob                  $       103   Board Three"), std::string::npos) << top;
    EXPECT_NE(top.find("Alice                $       102   Board Two"), std::string::npos) << top;
    EXPECT_EQ(standings(b), expected) << "BBS " << b.number;
  }

  // Routing lines: every member has had a package from every other one.
  for (const Bbs& b : bbs_) {
    batch(b, "ROUTE");
    std::string times = read_file(b.path("BBSTIMES.ASC"));
    EXPECT_EQ(times.find("No data available"), std::string::npos) << "BBS " << b.number << "\n" << times;
    EXPECT_NE(times.find("Created Report"), std::string::npos) << times;
    for (const Bbs& other : bbs_) {
      if (other.number == b.number) continue;
      std::string line = "  " + std::to_string(other.number) + "  " + other.name;
      size_t at = times.find(line);
      ASSERT_NE(at, std::string::npos) << times;
      std::string rest = times.substr(at, times.find('\n', at) - at);
      EXPECT_NE(rest.find(" 00:0"), std::string::npos) << rest;  // minutes at most
      EXPECT_NE(rest.find("1.10"), std::string::npos) << rest;
    }
  }

  // The coordinator resets the league; the marker reaches every member.
  batch(one, "RESET", "Are you sure you want to reset the league", "Y");
  EXPECT_FALSE(exists(one.path("PLAYER.DAT")));
  exchange();
  for (const Bbs& b : bbs_) {
    EXPECT_EQ(standings(b), "") << "BBS " << b.number;
    EXPECT_EQ(read_file(b.path("CURRENT.DAY")), std::string(2, '\0')) << "BBS " << b.number;
  }
  for (const Bbs* b : {&two, &three})
    EXPECT_NE(read_file(b->path("QAX0.LOG")).find("Game Reset from remote system"), std::string::npos)
        << "BBS " << b->number;
}

// Without the archivers beside the program or on PATH: an OUTBOUND run
// stops with exit code -1 and says why, and so does an INBOUND run, which
// leaves each archive it cannot unpack in the inbound for a run that can.
TEST(LeagueE2EArchivers, MissingArchiversAreReported) {
  tw_test::TempDir dir;
  fs::create_directories("bin");
  fs::copy_file(tw_test::bin_dir() + "/QAX_FC", "bin/QAX_FC");
  fs::permissions("bin/QAX_FC", fs::perms::owner_all);
  fs::create_directories("data/netmail");
  fs::create_directories("data/inbound");
  write_file("data/QAX_FC.CFG",
             "SysopName S\nSystemName Board Two\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\n"
             "ThisBBSAddress 1:100/2\nNetMailDir " +
                 dir.path() +
                 "/data/netmail/\n;DisableLogging\n"
                 "Crash No\nHold No\nEraseOnSend Yes\nInboundDir " +
                 dir.path() +
                 "/data/inbound/\n"
                 "TotalNodes 1\n");
  write_file("data/INTERBBS.CFG", league_file(false));
  // Today's maintenance is done: each run does only its own task.
  std::time_t now = std::time(nullptr);
  std::tm t = *std::localtime(&now);
  char today[32];
  std::snprintf(today, sizeof today, "%02d/%02d/%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  write_file("data/QAX_FC_D.DAT", std::string(today) + "\n");
  struct Case {
    const char* mode;
    int code;
    const char* logged;
  } cases[] = {
      {"INBOUND", 255, "ERROR: PKUNZIP execution error."},
      {"OUTBOUND", 255, "ERROR: PKZIP execution error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::create_directories("data/OUT");
    write_file("data/OUT/QAX_FC_M.1", "waiting");
    write_file("data/inbound/FC010001.TWL", std::string("PK\x03\x04", 4) + std::string(60, '\0'));
    Options o;
    o.argv = {dir.path() + "/bin/QAX_FC", c.mode};
    o.cwd = dir.path() + "/data";
    o.clear_env = true;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1", "PATH=/usr/bin:/bin"};
    Harness h(o);
    EXPECT_EQ(h.wait_exit(30000), c.code) << h.screen_text();
    EXPECT_NE(read_file("data/QAX0.LOG").find(c.logged), std::string::npos) << read_file("data/QAX0.LOG");
  }
  EXPECT_TRUE(exists("data/inbound/FC010001.TWL"));
  EXPECT_FALSE(exists("data/IN/REFUSED"));
  EXPECT_TRUE(fs::is_empty("data/netmail"));
}

INSTANTIATE_TEST_SUITE_P(Routing, LeagueE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "WagonWheel" : "PartnerLinks";
                         });

}  // namespace
