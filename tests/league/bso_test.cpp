// Packages attached in a BinkleyTerm-style outbound: the setting, flow file
// names by zone, net, node, point and flavour, the busy flag, and OUTBOUND
// in that mode.
#include "league/bso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "league/league.h"
#include "league_fixture.h"
#include "platform/platform.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

gamesdk::NetmailAddress address(const char* text) {
  gamesdk::NetmailAddress a;
  EXPECT_TRUE(gamesdk::parse_netmail_address(text, &a)) << text;
  return a;
}

TEST(Bso, SettingIsAFolderAndAnOptionalZone) {
  struct Case {
    const char* value;
    bool ok;
    const char* folder;
    uint16_t zone;
  } cases[] = {
      {"/var/spool/ftn/outb", true, "/var/spool/ftn/outb", 0},
      {"/var/spool/ftn/outb/ 2", true, "/var/spool/ftn/outb", 2},
      {"  /srv/my outb/  ", true, "/srv/my outb", 0},
      {"/srv/my outb 99", true, "/srv/my outb", 99},
      {"/srv/outb 70000", true, "/srv/outb", 0},  // no such zone
      {"/", true, "/", 0},
      {"", false, "", 0},
      {"   ", false, "", 0},
  };
  for (const Case& c : cases) {
    league::BsoSetting s;
    EXPECT_EQ(league::parse_bso_setting(c.value, &s), c.ok) << c.value;
    EXPECT_EQ(s.folder, c.folder) << c.value;
    EXPECT_EQ(s.zone, c.zone) << c.value;
  }
  // Read from QAX_FC.CFG like every other setting.
  core::Settings settings;
  core::config_keyword_handler(settings, "bsooutbound", "/var/spool/ftn/outb 2");
  EXPECT_EQ(settings.bso_outbound, "/var/spool/ftn/outb 2");
}

TEST(Bso, FlowFileNamesByAddressAndFlavour) {
  struct Case {
    const char* outbound;
    uint16_t default_zone;
    const char* dest;
    league::BsoFlavour flavour;
    const char* flow;
    const char* busy;
  } cases[] = {
      {"/o/outb", 1, "1:100/2", league::BsoFlavour::kNormal, "/o/outb/00640002.flo", "/o/outb/00640002.bsy"},
      {"/o/outb/", 1, "1:100/2", league::BsoFlavour::kCrash, "/o/outb/00640002.clo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "1:100/2", league::BsoFlavour::kHold, "/o/outb/00640002.hlo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "100/2", league::BsoFlavour::kNormal, "/o/outb/00640002.flo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "2:5020/1042", league::BsoFlavour::kNormal, "/o/outb.002/139c0412.flo",
       "/o/outb.002/139c0412.bsy"},
      {"/o/outb", 2, "2:5020/1042", league::BsoFlavour::kNormal, "/o/outb/139c0412.flo", "/o/outb/139c0412.bsy"},
      {"/o/outb", 2, "4096:1/1", league::BsoFlavour::kNormal, "/o/outb.1000/00010001.flo", "/o/outb.1000/00010001.bsy"},
      {"/o/outb", 0, "3:1/1", league::BsoFlavour::kNormal, "/o/outb/00010001.flo", "/o/outb/00010001.bsy"},
      {"/o/outb", 1, "1:65535/65535", league::BsoFlavour::kNormal, "/o/outb/ffffffff.flo", "/o/outb/ffffffff.bsy"},
      {"/o/outb", 1, "1:100/2.7", league::BsoFlavour::kHold, "/o/outb/00640002.pnt/00000007.hlo",
       "/o/outb/00640002.pnt/00000007.bsy"},
      {"/o/outb", 1, "3:100/2.7", league::BsoFlavour::kNormal, "/o/outb.003/00640002.pnt/00000007.flo",
       "/o/outb.003/00640002.pnt/00000007.bsy"},
  };
  // The names below the given folder are joined with this system's separator.
  auto native = [](const char* path) {
    std::string s(path);
    std::replace(s.begin() + 6, s.end(), '/', DIRSEP_CHAR);
    return s;
  };
  for (const Case& c : cases) {
    league::BsoPaths p = league::bso_node_paths(c.outbound, c.default_zone, address(c.dest), c.flavour);
    EXPECT_EQ(p.flow, native(c.flow)) << c.dest;
    EXPECT_EQ(p.busy, native(c.busy)) << c.dest;
    EXPECT_EQ(p.folder, fs::path(native(c.flow)).parent_path().string()) << c.dest;
  }
  // Hold wins over crash, as in the netmail attribute's reading by tossers.
  EXPECT_EQ(league::bso_flavour_of(false, false), league::BsoFlavour::kNormal);
  EXPECT_EQ(league::bso_flavour_of(true, false), league::BsoFlavour::kCrash);
  EXPECT_EQ(league::bso_flavour_of(false, true), league::BsoFlavour::kHold);
  EXPECT_EQ(league::bso_flavour_of(true, true), league::BsoFlavour::kHold);
}

league::BsoWait quick(int attempts = 3) {
  league::BsoWait w;
  w.attempts = attempts;
  w.pause_ms = 1;
  return w;
}

TEST(Bso, AttachAppendsDeleteAfterSendingLinesUnderTheBusyFlag) {
  tw_test::TempDir dir;
  fs::create_directory("outb");
  std::string outb = fs::absolute("outb").string();
  league::BsoPaths p = league::bso_node_paths(outb, 1, address("2:100/2.7"), league::BsoFlavour::kNormal);

  // Point and zone folders are made; the flag is held while the line is
  // written, and ours (it holds our process id and says it is ours).
  static std::string held_flag;
  league::BsoWait w = quick();
  w.while_held = [](const league::BsoPaths& paths) { held_flag = tw_test::read_file(paths.busy); };
  ASSERT_EQ(league::bso_attach(p, "/door/OUTBOUND/FC014512.ABC", w), league::BsoResult::kOk);
  EXPECT_EQ(held_flag, std::to_string(plat::process_id()) + " tarnwick\n");
  EXPECT_EQ(read_file(outb + ".002/00640002.pnt/00000007.flo"), "^/door/OUTBOUND/FC014512.ABC\n");
  EXPECT_FALSE(exists(p.busy));

  // Lines already there stay; one without its line end gets it first.
  league::BsoPaths node = league::bso_node_paths(outb, 1, address("1:100/3"), league::BsoFlavour::kCrash);
  write_file(node.flow, "#/var/spool/ftn/out/1234abcd.pkt");
  ASSERT_EQ(league::bso_attach(node, "/door/OUTBOUND/FC034512.ABC", quick()), league::BsoResult::kOk);
  ASSERT_EQ(league::bso_attach(node, "/door/OUTBOUND/FC034513.ABC", quick()), league::BsoResult::kOk);
  EXPECT_EQ(read_file(node.flow),
            "#/var/spool/ftn/out/1234abcd.pkt\n^/door/OUTBOUND/FC034512.ABC\n^/door/OUTBOUND/FC034513.ABC\n");

  // A path that cannot be one flow line is refused.
  EXPECT_EQ(league::bso_attach(node, "/door/two\nlines", quick()), league::BsoResult::kFailed);
  EXPECT_EQ(league::bso_attach(node, "", quick()), league::BsoResult::kFailed);
  EXPECT_EQ(read_file(node.flow).find("lines"), std::string::npos);
  // Only the flags and flow files are left, no temporary files of ours.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(outb)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"00640003.clo"});
}

TEST(Bso, ABusyFlagOfAnotherProgramIsWaitedForAndNeverTaken) {
  tw_test::TempDir dir;
  fs::create_directory("outb");
  league::BsoPaths p =
      league::bso_node_paths(fs::absolute("outb").string(), 1, address("1:100/2"), league::BsoFlavour::kNormal);

  // Held throughout: nothing written, the mailer's flag stays as it was.
  write_file(p.busy, "4242\n");
  EXPECT_EQ(league::bso_attach(p, "/door/OUTBOUND/FC024512.ABC", quick(3)), league::BsoResult::kBusy);
  EXPECT_FALSE(exists(p.flow));
  EXPECT_EQ(read_file(p.busy), "4242\n");

  // A flag of ours whose run is gone (killed while it held the flag) holds
  // the node for nobody: it and the run's temporary file are taken away.
  // Another program's flag with the same dead number is waited for above.
  write_file(p.busy, "999999999 tarnwick\n");
  write_file(p.folder + "/tarnwick.999999999.bsy.tmp", "999999999 tarnwick\n");
  EXPECT_EQ(league::bso_attach(p, "/door/OUTBOUND/FC024511.ABC", quick(3)), league::BsoResult::kOk);
  EXPECT_FALSE(exists(p.busy));
  EXPECT_FALSE(exists(p.folder + "/tarnwick.999999999.bsy.tmp"));
  EXPECT_EQ(read_file(p.flow), "^/door/OUTBOUND/FC024511.ABC\n");
  fs::remove(p.flow);
  write_file(p.busy, "4242\n");

  // Released while we wait: the line is written then.
  std::thread mailer([&p] {
    plat::sleep_ms(50);
    fs::remove(p.busy);
  });
  league::BsoResult r = league::bso_attach(p, "/door/OUTBOUND/FC024512.ABC", quick(100000));
  mailer.join();
  EXPECT_EQ(r, league::BsoResult::kOk);
  EXPECT_EQ(read_file(p.flow), "^/door/OUTBOUND/FC024512.ABC\n");
  EXPECT_FALSE(exists(p.busy));
}

// OUTBOUND with BsoOutbound set: the archive goes into the flow file of the
// destination with "^", and no netmail is written.
TEST_F(LeagueTest, BsoOutboundAttachesInTheFlowFileAndWritesNoNetmail) {
  league(kTreeLeague, "1:100/2");
  fs::create_directory("outb");
  std::string outb = fs::absolute("outb").string();
  run.config.settings.bso_outbound = outb + "/";
  run.config.settings.crash = 1;
  write_file("OUT/QAX_FC_M.3", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hello Bob"));

  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));

  std::string archive = fs::absolute("OUTBOUND/FC014512.ABC").string();
  EXPECT_TRUE(exists(archive));
  EXPECT_EQ(read_file(outb + "/00640001.clo"), "^" + archive + "\n");
  EXPECT_TRUE(netmail().empty());
  EXPECT_TRUE(files_in("OUT").empty());
  EXPECT_NE(output().find("Finished"), std::string::npos);

  // A missing outbound folder is reported; the package waits in OUTBOUND
  // (its copy, its staging archive and its journal) and is attached by the
  // next run.
  run.config.settings.bso_outbound = outb + "/missing";
  write_file("OUT/QAX_FC_M.3", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Again"));
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  EXPECT_NE(output().find("ERROR: The BSO outbound folder"), std::string::npos);
  EXPECT_NE(output().find("IBBS ERROR: General Failure"), std::string::npos);
  EXPECT_NE(log().find("ERROR: BSO outbound folder missing: " + outb + "/missing"), std::string::npos);
  EXPECT_EQ(run.league.failure, 1);
  EXPECT_EQ(files_in("OUTBOUND").size(), 4u);
  EXPECT_TRUE(netmail().empty());
  run.config.settings.bso_outbound = outb + "/";
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  std::vector<std::string> archives = files_in("OUTBOUND");
  ASSERT_EQ(archives.size(), 2u);
  EXPECT_EQ(read_file(outb + "/00640001.clo"),
            "^" + archive + "\n^" + fs::absolute("OUTBOUND/" + archives[1]).string() + "\n");
}

}  // namespace
