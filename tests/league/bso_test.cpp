// Packages attached in a BinkleyTerm-style outbound: the setting, flow file
// names by zone, net, node, point and flavour, the busy flag, and OUTBOUND
// in that mode.
#include "league/bso.h"

#include <gtest/gtest.h>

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

NetmailAddress address(const char* text) {
  NetmailAddress a;
  EXPECT_TRUE(ParseNetmailAddress(text, &a)) << text;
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
    BsoSetting s;
    EXPECT_EQ(ParseBsoSetting(c.value, &s), c.ok) << c.value;
    EXPECT_EQ(s.folder, c.folder) << c.value;
    EXPECT_EQ(s.zone, c.zone) << c.value;
  }
  // Read from QAX_FC.CFG like every other setting.
  reset_settings();
  config_keyword_handler("bsooutbound", "/var/spool/ftn/outb 2");
  EXPECT_EQ(g_settings.bso_outbound, "/var/spool/ftn/outb 2");
}

TEST(Bso, FlowFileNamesByAddressAndFlavour) {
  struct Case {
    const char* outbound;
    uint16_t default_zone;
    const char* dest;
    BsoFlavour flavour;
    const char* flow;
    const char* busy;
  } cases[] = {
      {"/o/outb", 1, "1:100/2", BsoFlavour::kNormal, "/o/outb/00640002.flo", "/o/outb/00640002.bsy"},
      {"/o/outb/", 1, "1:100/2", BsoFlavour::kCrash, "/o/outb/00640002.clo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "1:100/2", BsoFlavour::kHold, "/o/outb/00640002.hlo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "100/2", BsoFlavour::kNormal, "/o/outb/00640002.flo", "/o/outb/00640002.bsy"},
      {"/o/outb", 1, "2:5020/1042", BsoFlavour::kNormal, "/o/outb.002/139c0412.flo", "/o/outb.002/139c0412.bsy"},
      {"/o/outb", 2, "2:5020/1042", BsoFlavour::kNormal, "/o/outb/139c0412.flo", "/o/outb/139c0412.bsy"},
      {"/o/outb", 2, "4096:1/1", BsoFlavour::kNormal, "/o/outb.1000/00010001.flo", "/o/outb.1000/00010001.bsy"},
      {"/o/outb", 0, "3:1/1", BsoFlavour::kNormal, "/o/outb/00010001.flo", "/o/outb/00010001.bsy"},
      {"/o/outb", 1, "1:65535/65535", BsoFlavour::kNormal, "/o/outb/ffffffff.flo", "/o/outb/ffffffff.bsy"},
      {"/o/outb", 1, "1:100/2.7", BsoFlavour::kHold, "/o/outb/00640002.pnt/00000007.hlo",
       "/o/outb/00640002.pnt/00000007.bsy"},
      {"/o/outb", 1, "3:100/2.7", BsoFlavour::kNormal, "/o/outb.003/00640002.pnt/00000007.flo",
       "/o/outb.003/00640002.pnt/00000007.bsy"},
  };
  for (const Case& c : cases) {
    BsoPaths p = BsoNodePaths(c.outbound, c.default_zone, address(c.dest), c.flavour);
    EXPECT_EQ(p.flow, c.flow) << c.dest;
    EXPECT_EQ(p.busy, c.busy) << c.dest;
    EXPECT_EQ(p.folder, fs::path(c.flow).parent_path().string()) << c.dest;
  }
  // Hold wins over crash, as in the netmail attribute's reading by tossers.
  EXPECT_EQ(BsoFlavourOf(false, false), BsoFlavour::kNormal);
  EXPECT_EQ(BsoFlavourOf(true, false), BsoFlavour::kCrash);
  EXPECT_EQ(BsoFlavourOf(false, true), BsoFlavour::kHold);
  EXPECT_EQ(BsoFlavourOf(true, true), BsoFlavour::kHold);
}

BsoWait quick(int attempts = 3) {
  BsoWait w;
  w.attempts = attempts;
  w.pause_ms = 1;
  return w;
}

TEST(Bso, AttachAppendsDeleteAfterSendingLinesUnderTheBusyFlag) {
  tw_test::TempDir dir;
  fs::create_directory("outb");
  std::string outb = fs::absolute("outb").string();
  BsoPaths p = BsoNodePaths(outb, 1, address("2:100/2.7"), BsoFlavour::kNormal);

  // Point and zone folders are made; the flag is held while the line is
  // written, and ours (it holds our process id).
  static std::string held_flag;
  BsoWait w = quick();
  w.while_held = [](const BsoPaths& paths) { held_flag = tw_test::read_file(paths.busy); };
  ASSERT_EQ(BsoAttach(p, "/door/OUTBOUND/FC014512.ABC", w), BsoResult::kOk);
  EXPECT_EQ(held_flag, std::to_string(plat::process_id()) + "\n");
  EXPECT_EQ(read_file(outb + ".002/00640002.pnt/00000007.flo"), "^/door/OUTBOUND/FC014512.ABC\n");
  EXPECT_FALSE(exists(p.busy));

  // Lines already there stay; one without its line end gets it first.
  BsoPaths node = BsoNodePaths(outb, 1, address("1:100/3"), BsoFlavour::kCrash);
  write_file(node.flow, "#/var/spool/ftn/out/1234abcd.pkt");
  ASSERT_EQ(BsoAttach(node, "/door/OUTBOUND/FC034512.ABC", quick()), BsoResult::kOk);
  ASSERT_EQ(BsoAttach(node, "/door/OUTBOUND/FC034513.ABC", quick()), BsoResult::kOk);
  EXPECT_EQ(read_file(node.flow),
            "#/var/spool/ftn/out/1234abcd.pkt\n^/door/OUTBOUND/FC034512.ABC\n^/door/OUTBOUND/FC034513.ABC\n");

  // A path that cannot be one flow line is refused.
  EXPECT_EQ(BsoAttach(node, "/door/two\nlines", quick()), BsoResult::kFailed);
  EXPECT_EQ(BsoAttach(node, "", quick()), BsoResult::kFailed);
  EXPECT_EQ(read_file(node.flow).find("lines"), std::string::npos);
  // Only the flags and flow files are left, no temporary files of ours.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(outb)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"00640003.clo"});
}

TEST(Bso, ABusyFlagOfAnotherProgramIsWaitedForAndNeverTaken) {
  tw_test::TempDir dir;
  fs::create_directory("outb");
  BsoPaths p = BsoNodePaths(fs::absolute("outb").string(), 1, address("1:100/2"), BsoFlavour::kNormal);

  // Held throughout: nothing written, the mailer's flag stays as it was.
  write_file(p.busy, "4242\n");
  EXPECT_EQ(BsoAttach(p, "/door/OUTBOUND/FC024512.ABC", quick(3)), BsoResult::kBusy);
  EXPECT_FALSE(exists(p.flow));
  EXPECT_EQ(read_file(p.busy), "4242\n");

  // Released while we wait: the line is written then.
  std::thread mailer([&p] {
    plat::sleep_ms(50);
    fs::remove(p.busy);
  });
  BsoResult r = BsoAttach(p, "/door/OUTBOUND/FC024512.ABC", quick(100000));
  mailer.join();
  EXPECT_EQ(r, BsoResult::kOk);
  EXPECT_EQ(read_file(p.flow), "^/door/OUTBOUND/FC024512.ABC\n");
  EXPECT_FALSE(exists(p.busy));
}

// OUTBOUND with BsoOutbound set: the archive goes into the flow file of the
// destination with "^", and no netmail is written.
TEST_F(LeagueTest, BsoOutboundAttachesInTheFlowFileAndWritesNoNetmail) {
  league(kTreeLeague, "1:100/2");
  fs::create_directory("outb");
  std::string outb = fs::absolute("outb").string();
  g_settings.bso_outbound = outb + "/";
  g_settings.crash = 1;
  write_file("OUT/QAX_FC_M.3", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hello Bob"));

  MakeOutboundPackages(false);

  std::string archive = fs::absolute("OUTBOUND/FC014512.ABC").string();
  EXPECT_TRUE(exists(archive));
  EXPECT_EQ(read_file(outb + "/00640001.clo"), "^" + archive + "\n");
  EXPECT_TRUE(netmail().empty());
  EXPECT_TRUE(files_in("OUT").empty());
  EXPECT_NE(output().find("Finished"), std::string::npos);

  // A missing outbound folder is reported; the archive waits in OUTBOUND.
  g_settings.bso_outbound = outb + "/missing";
  write_file("OUT/QAX_FC_M.3", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Again"));
  MakeOutboundPackages(false);
  EXPECT_NE(output().find("ERROR: The BSO outbound folder"), std::string::npos);
  EXPECT_NE(output().find("IBBS ERROR: General Failure"), std::string::npos);
  EXPECT_NE(log().find("ERROR: BSO outbound folder missing: " + outb + "/missing"), std::string::npos);
  EXPECT_EQ(files_in("OUTBOUND").size(), 2u);
  EXPECT_TRUE(netmail().empty());
}

}  // namespace
