#include <cstdio>
#include <cstring>
#include <string>

#include "core/share.h"
#include "fixture.h"
#include "platform/platform.h"

namespace messages_test {
namespace {

class SendTest : public MessagesTest {
 protected:
  void SetUp() override {
    start();
    write_players({{"Alice", "Alice Able"}, {"Bob", "Bob Baker"}});
  }
};

TEST_F(SendTest, AnsiCallerWritesToALocalPlayer) {
  keys({"N", "bob\r", "Y", "Hello Bob, 100% `red`sure\x1a", "s"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(od_testing::screen_contains("      To: Bob on Home Board"));
  // The editor said how to reach its menu; what was stored is told where that stood.
  EXPECT_NE(od_testing::transcript().find("Esc or Ctrl-Z: save menu"), std::string::npos);
  EXPECT_EQ(od_testing::row(24).substr(4, 13), "Message sent.");
  // Alice's record goes whole into Bob's file, the names padded to full width.
  std::string expected =
      messages::pack_player_message(message("Alice", "Alice Able", 0, "Hello Bob, 100% `red`sure\r\n"));
  EXPECT_EQ(tw_test::read_file("1.MSG"), expected);
  EXPECT_EQ(expected.substr(0, 21), std::string("Alice") + std::string(16, '\0'));

  // A second message lies after the first.
  keys({"N", "Bob\r", "Y", "again\x1a", "s"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  auto all = messages_in("1.MSG");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "Hello Bob, 100% `red`sure\r\n");
  EXPECT_EQ(all[1].text, "again\r\n");
}

TEST_F(SendTest, NothingIsStoredWhenTheEditorEndsEmpty) {
  for (const char* menu_key : {"a", "s"}) {
    keys({"N", "Bob\r", "Y", menu_key[0] == 'a' ? "typed, then aborted\x1a" : "\x1a", menu_key});
    EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
    EXPECT_FALSE(tw_test::exists("1.MSG")) << menu_key;
    EXPECT_EQ(od_testing::transcript().find("Message sent."), std::string::npos) << menu_key;
  }
  // Quitting at the first question sends nothing either.
  keys({"Q"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_FALSE(tw_test::exists("1.MSG"));
}

TEST_F(SendTest, AskedAgainAfterAnInvalidName) {
  keys({"\r", "Nobody\r", "x", "N", "Bob\r", "Y", "hi\x1a", "s"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(shown("Nobody"));
  EXPECT_TRUE(shown("is an Invalid Name!"));
  ASSERT_EQ(messages_in("1.MSG").size(), 1u);
}

TEST_F(SendTest, LeaguePlayerGoesToTheOutboundFileOfHisBbs) {
  run.config.league.this_bbs_number = 2;
  run.config.league.info.links.push_back(core::LinkEntry{"1:2/3", 3, "Far Board", true, ""});
  run.players.current.bbs_number = 2;
  write_players({{"Alice", "Alice Able", 2}, {"Carol", "Carol Cole", 3}});
  plat::make_directory("OUT");
  keys({"N", "carol\r", "Y", "over there\x1a", "s"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(od_testing::screen_contains("To: Carol on Far Board"));
  messages::LeagueMessage lm;
  lm.recipient_handle = "Carol";
  lm.recipient_real_name = "Carol Cole";
  lm.message = message("Alice", "Alice Able", 2, "over there\r\n");
  EXPECT_EQ(tw_test::read_file("OUT/QAX_FC_M.3"), messages::pack_league_message(lm));
  EXPECT_FALSE(tw_test::exists("1.MSG"));
}

TEST_F(SendTest, PlainCallerUsesTheLineEditor) {
  start(false);
  keys({"N", "Bob\r", "Y", "Hi there\r\x1a"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(shown("Use Ctrl-Z, Ctrl-K, or Escape to save message, Ctrl-C to abort (15 line Max)"));
  EXPECT_TRUE(shown("To: Bob on Home Board"));
  EXPECT_EQ(od_testing::caller().output().find('\x1b'), std::string::npos);
  auto all = messages_in("1.MSG");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text, "Hi there\r\n\r\n");

  keys({"N", "Bob\r", "Y", "never mind\x03"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_EQ(messages_in("1.MSG").size(), 1u);
}

TEST_F(SendTest, ReplyQuotesTheMessageRead) {
  const char* original = "line one\nline two";
  struct Case {
    bool ansi;
    const char* quote_key;
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      // The quote is the editor's starting text; the cursor waits after it.
      {true, "Y", "\rmy answer\x1a", ">line one\r\n>line two\r\nmy answer\r\n"},
      {true, "N", "fresh\x1a", "fresh\r\n"},
      // The line editor starts empty: the quote is kept in front of the new text.
      {false, "Y", "my answer\x1a", ">line one\n>line two\r\nmy answer"},
      {false, "\r", "fresh\x1a", "fresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ansi ? "ANSI " : "plain ") + c.quote_key);
    start(c.ansi);
    std::remove("1.MSG");
    run.players.looked_up = players::RosterEntry{1, "Bob", "Bob Baker", 0, 0};
    messages::set_message_text(run.messages, original, std::strlen(original));
    if (c.ansi)
      keys({c.quote_key, c.typed, "s"});
    else
      keys({c.quote_key, c.typed});
    EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kReply));
    auto all = messages_in("1.MSG");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text, c.stored);
  }
}

// A quote long enough to fill the buffer would leave the reply no room: it
// keeps its first lines, up to what leaves room for a whole reply, and the
// caller is told.
TEST_F(SendTest, ALongQuoteLeavesRoomForTheReply) {
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += std::string(60, 'x') + "\n";  // 3,660 characters
  std::string kept, kept_crlf;
  for (int i = 0; i < 42; ++i) kept += ">" + std::string(60, 'x') + "\n";  // 2,604: one line more would pass 2,622
  // The full-screen editor stores every line end as CR LF: 41 lines, 2,583.
  for (int i = 0; i < 41; ++i) kept_crlf += ">" + std::string(60, 'x') + "\r\n";
  const char* note = "The quote was cut short to leave room for your reply.";
  struct Case {
    bool ansi;
    std::string original;
    std::string stored;
    bool told;
  };
  const Case cases[] = {
      {false, long_text, kept + "\r\n" + std::string(30, 'r') + " " + std::string(30, 'r'), true},
      {true, long_text, kept_crlf + std::string(30, 'r') + " " + std::string(30, 'r') + "\r\n", true},
      {false, "short", ">short\r\n" + std::string(30, 'r') + " " + std::string(30, 'r'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ansi ? "ANSI " : "plain ") + std::to_string(c.original.size()));
    start(c.ansi);
    std::remove("1.MSG");
    run.players.looked_up = players::RosterEntry{1, "Bob", "Bob Baker", 0, 0};
    messages::set_message_text(run.messages, c.original.data(), c.original.size());
    std::string reply = std::string(30, 'r') + " " + std::string(30, 'r') + "\x1a";
    if (c.ansi)
      keys({"Y", reply, "s"});
    else
      keys({"Y", reply});
    EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kReply));
    auto all = messages_in("1.MSG");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text, c.stored);
    EXPECT_EQ(shown(note), c.told);
    if (c.ansi) {
      EXPECT_EQ(od_testing::row(8).find(note), 6u);
    }
  }
}

// In a league, a player who joined before the league file existed keeps BBS
// number 0 until his next visit or the next maintenance: he is a player here.
TEST_F(SendTest, APlayerWithBbsNumberZeroInALeagueIsOneOfOurs) {
  run.config.league.this_bbs_number = 2;
  run.config.league.info.links.push_back(core::LinkEntry{"1:2/3", 3, "Far Board", true, ""});
  run.players.current.bbs_number = 0;  // the sender too
  write_players({{"Alice", "Alice Able", 0}, {"Bob", "Bob Baker", 0}});
  plat::make_directory("OUT");
  keys({"N", "Bob\r", "Y", "still here\x1a", "s"});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(od_testing::screen_contains("To: Bob on Home Board"));
  EXPECT_FALSE(tw_test::exists("OUT/QAX_FC_M.0"));
  auto all = messages_in("1.MSG");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text, "still here\r\n");
  EXPECT_EQ(all[0].sender_bbs, 2);  // never 0 in a league
}

TEST_F(SendTest, AFileThatCannotBeOpenedIsReported) {
  plat::make_directory("1.MSG");  // in the way of the message file
  // The caller reads the error before the menu comes back: it waits for a key.
  keys({"N", "Bob\r", "Y", "lost\x1a", "s", " "});
  EXPECT_FALSE(messages::send_message(run.messages, messages::SendMode::kNew));
  EXPECT_TRUE(od_testing::screen_contains("ERROR: Couldn't create/open the Player's 1.MSG file"));
  EXPECT_TRUE(od_testing::screen_contains("Press any key to continue"));
  EXPECT_EQ(od_testing::caller().chunks_left(), 0u);
  EXPECT_TRUE(plat::is_directory("1.MSG"));
}

// What an append relies on when a reader renames the file under it.
TEST(MessageFiles, AHandleKnowsWhenItsPathNamesAnotherFile) {
  tw_test::TempDir dir;
  tw_test::write_file("5.MSG", "x");
  int h = core::share_open("5.MSG", core::SH_APPEND | core::SH_CREATE | core::SH_WRONLY);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(plat::handle_is_path(h, "5.MSG"));
  ASSERT_TRUE(plat::rename_file("5.MSG", "5.TMP"));
  EXPECT_FALSE(plat::handle_is_path(h, "5.MSG"));
  tw_test::write_file("5.MSG", "new");
  EXPECT_FALSE(plat::handle_is_path(h, "5.MSG"));
  EXPECT_TRUE(plat::handle_is_path(h, "5.TMP"));
  core::share_close(h);
}

}  // namespace
}  // namespace messages_test
