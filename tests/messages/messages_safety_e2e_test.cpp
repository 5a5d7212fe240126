// Messages that must never be lost or go astray, through the real program:
// a reader whose node ends in the middle of the reading, long messages,
// long quotes, the last line of the line editor, and players who still
// carry BBS number 0 after their BBS joined a league.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "messages/records.h"
#include "players/players.h"

namespace messages_e2e {
namespace {

messages::PlayerMessage from(const char* handle, const char* real_name, const std::string& text) {
  messages::PlayerMessage m;
  m.sender_handle = handle;
  m.sender_real_name = real_name;
  m.text = text;
  return m;
}

void put_messages(const std::string& path, const std::vector<messages::PlayerMessage>& msgs) {
  std::string bytes;
  for (const messages::PlayerMessage& m : msgs) bytes += messages::pack_player_message(m);
  tw_test::write_file(path, bytes);
}

std::vector<messages::PlayerMessage> messages_in(const std::string& path) {
  std::vector<messages::PlayerMessage> out;
  messages::ByteReader in = messages::bytes_reader(tw_test::read_file(path));
  messages::PlayerMessage m;
  while (messages::read_player_message(in, &m) == messages::MessageRead::kRecord) out.push_back(m);
  return out;
}

// "<label> 01" ... "<label> nn", each padded to `width` with dots; line
// feeds between them, none after the last.
std::string labelled_lines(const char* label, int n, size_t width) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "%s %02d ", label, i);
    std::string line = head;
    line.resize(width, '.');
    s += line;
    if (i < n) s += "\n";
  }
  return s;
}

// Waits for `text` on the screen and sends a key.
void next_page(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text)) << h.screen_text();
  ASSERT_TRUE(h.wait_for_text("Press any key to continue")) << h.screen_text();
  h.send(" ");
}

// A reader whose node ends while a message is on the screen: by hang-up,
// by SIGHUP from the BBS, or killed outright. Meanwhile another node writes
// to him. His next visit shows the message he had not finished, the one
// after it and the new one, in that order; the one he had seen is gone.
TEST_F(MessagesE2E, AReadingCutOffLosesNoMessage) {
  join_only(kBob);
  join_only(kAda);
  const std::vector<messages::PlayerMessage> waiting = {from("Carl", "Carl Cole", "The first message."),
                                                        from("Carl", "Carl Cole", labelled_lines("Line", 20, 30)),
                                                        from("Carl", "Carl Cole", "The third message.")};
  struct Way {
    const char* what;
    int signal;  // 0: the caller hangs up
    int exit_code;
  };
  const Way ways[] = {{"hang-up", 0, 0}, {"SIGHUP", SIGHUP, -2}, {"SIGKILL", SIGKILL, 128 + SIGKILL}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    put_messages("0.MSG", waiting);
    {
      auto bob = visit(kBob, true);
      see_message(*bob, "Carl", {"The first message."});
      bob->send("N");
      ASSERT_TRUE(bob->wait_for_text("Line 15")) << bob->screen_text();
      {
        auto ada = visit(kAda, true);
        ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
        start_message(*ada, "Bob");
        ada->send("Written while Bob was reading.\x1a");
        ASSERT_TRUE(ada->wait_for_text("Editor Help")) << ada->screen_text();
        ada->send("s");
        ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
        leave(*ada);
      }
      if (way.signal == 0)
        bob->hang_up();
      else
        bob->signal(way.signal);
      int code = bob->wait_exit();
      if (way.exit_code >= 0)
        EXPECT_EQ(code, way.exit_code);
      else
        EXPECT_NE(code, -1);
    }
    EXPECT_EQ(messages_in("0.TMP").size(), 2u);
    EXPECT_EQ(messages_in("0.MSG").size(), 1u);

    auto bob = visit(kBob, true);
    next_page(*bob, "Line 15");
    ASSERT_TRUE(bob->wait_for_text("<Continued>")) << bob->screen_text();
    see_message(*bob, "Carl", {"Line 20"});
    bob->send("N");
    ASSERT_TRUE(bob->wait_for_text("The third message.")) << bob->screen_text();
    see_message(*bob, "Carl", {});
    bob->send("N");
    ASSERT_TRUE(bob->wait_for_text("Written while Bob was reading.")) << bob->screen_text();
    see_message(*bob, "Ada", {});
    bob->send("N");
    ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
    EXPECT_EQ(bob->raw_output().find("The first message."), std::string::npos);
    leave(*bob);
    for (const char* f : {"0.MSG", "0.TMP", "0.TM$"}) EXPECT_FALSE(tw_test::exists(f)) << f;
  }
}

// A message of 3,614 characters, far past one screen, is shown to its end
// on four pages, and only then removed.
TEST_F(MessagesE2E, ALongMessageIsShownWholePageByPage) {
  join_only(kBob);
  join_only(kAda);
  std::string text = labelled_lines("Line", 45, 79) + "\nThe last line.";
  ASSERT_EQ(text.size(), 3614u);
  put_messages("0.MSG", {from("Ada", "Ada Lovelace", text)});
  auto bob = visit(kBob, true);
  ASSERT_TRUE(bob->wait_for_text("Line 15")) << bob->screen_text();
  EXPECT_EQ(bob->find_row("From: Ada on Harbour BBS"), 6);
  EXPECT_EQ(bob->find_row("Line 01"), 8);
  EXPECT_EQ(bob->find_row("Line 15"), 22);
  next_page(*bob, "Line 15");
  for (const char* last : {"Line 30", "Line 45"}) {
    ASSERT_TRUE(bob->wait_for_text(last)) << bob->screen_text();
    EXPECT_NE(bob->row(6).find("<Continued>"), std::string::npos);
    EXPECT_TRUE(tw_test::exists("0.TMP"));  // not seen to its end yet
    next_page(*bob, last);
  }
  ASSERT_TRUE(bob->wait_for_text("The last line.")) << bob->screen_text();
  EXPECT_EQ(bob->find_row("The last line."), 8);
  see_message(*bob, "Ada", {});
  EXPECT_FALSE(tw_test::exists("0.TMP"));
  bob->send("N");
  ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
  leave(*bob);
}

// A plain caller answers a 3,660-character message with its quote: the
// quote keeps its first 42 lines, he is told, and his answer is stored
// after it, whole. Ada reads quote and answer to the end.
TEST_F(MessagesE2E, ALongQuoteLeavesRoomForTheAnswer) {
  join_only(kBob, false);
  join_only(kAda);
  put_messages("0.MSG", {from("Ada", "Ada Lovelace", labelled_lines("Quoted", 60, 60) + "\n")});
  {
    auto bob = visit(kBob, false);
    // 60 lines and the empty rest after the last line feed: five pages.
    for (const char* page_end : {"Quoted 15", "Quoted 30", "Quoted 45", "Quoted 60"}) next_page(*bob, page_end);
    see_message(*bob, "Ada", {});
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text("Do you want to quote the original message")) << bob->screen_text();
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text(" 1:")) << bob->screen_text();
    EXPECT_NE(bob->raw_output().find("The quote was cut short to leave room for your reply."), std::string::npos);
    bob->send("Thanks, that was a long one.\x1a");
    ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
    leave(*bob);
  }
  auto stored = messages_in("1.MSG");
  ASSERT_EQ(stored.size(), 1u);
  const std::string& t = stored[0].text;
  EXPECT_EQ(t.substr(0, 10), ">Quoted 01");
  EXPECT_NE(t.find(">Quoted 42"), std::string::npos);
  EXPECT_EQ(t.find(">Quoted 43"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 30), "\r\nThanks, that was a long one.");

  auto ada = visit(kAda, true);
  next_page(*ada, "Quoted 15");
  next_page(*ada, "Quoted 30");
  ASSERT_TRUE(ada->wait_for_text("Thanks, that was a long one.")) << ada->screen_text();
  see_message(*ada, "Bob", {">Quoted 42"});
  ada->send("N");
  ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
  leave(*ada);
}

// The line editor at its last line: the key that would wrap a word onto a
// 16th line is refused with a word on screen; what was typed is kept.
TEST_F(MessagesE2E, TheLineEditorRefusesInputPastItsLastLine) {
  join_only(kBob);
  join_only(kAda, false);
  auto ada = visit(kAda, false);
  ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
  start_message(*ada, "Bob");
  ASSERT_TRUE(ada->wait_for_text(" 1:")) << ada->screen_text();
  std::string lines, stored;
  for (int i = 1; i <= 14; ++i) {
    lines += "Line " + std::to_string(i) + "\r";
    stored += "Line " + std::to_string(i) + "\r\n";
  }
  const std::string last = "The fifteenth line runs on and on until the editor has no room left for its end.";
  ASSERT_GT(last.size(), 69u);
  ada->send(lines + last);
  ASSERT_TRUE(ada->wait_for_text("The message is full (15 lines): Ctrl-Z saves it, Backspace makes room."))
      << ada->screen_text();
  ASSERT_TRUE(ada->wait_for_text("15: " + last.substr(0, 69))) << ada->screen_text();
  ada->send("\x1a");
  ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
  leave(*ada);
  auto msgs = messages_in("0.MSG");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, stored + last.substr(0, 69));
}

// Bob and Ada joined while the game was local, so their records say BBS 0.
// Then the BBS joins a league as member 2. Ada's visit sets her own number;
// her message to Bob, still at 0, is his to read here, not a package's for
// a BBS 0 that does not exist, and his answer comes back to her.
TEST_F(MessagesE2E, InALeagueAPlayerStillAtBbsZeroGetsHisMessagesHere) {
  join_only(kBob);
  join_only(kAda);
  tw_test::write_file("INTERBBS.CFG",
                      "LinkWith 1:1/1\nLinkName Lighthouse BBS\nLinkNumber 1\nLinkHost 2\n"
                      "LinkWith 1:1/0\nLinkName Harbour BBS\nLinkNumber 2\n");
  tw_test::write_file("QAX_FC_D.DAT", players::today_date_text() + "\n");  // no maintenance on these visits
  {
    auto ada = visit(kAda, true);
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    start_message(*ada, "Bob");
    ada->send("Welcome to the league!\x1a");
    ASSERT_TRUE(ada->wait_for_text("Editor Help")) << ada->screen_text();
    ada->send("s");
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    leave(*ada);
  }
  EXPECT_FALSE(tw_test::exists("OUT/QAX_FC_M.0"));
  auto to_bob = messages_in("0.MSG");
  ASSERT_EQ(to_bob.size(), 1u);
  EXPECT_EQ(to_bob[0].sender_bbs, 2);
  {
    auto bob = visit(kBob, true);
    see_message(*bob, "Ada", {"Welcome to the league!"});
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text("Do you want to quote the original message")) << bob->screen_text();
    bob->send("N");
    ASSERT_TRUE(bob->wait_for_text("To: Ada on Harbour BBS")) << bob->screen_text();
    bob->send("Glad to be here.\x1a");
    ASSERT_TRUE(bob->wait_for_text("Editor Help")) << bob->screen_text();
    bob->send("s");
    ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
    leave(*bob);
  }
  EXPECT_FALSE(tw_test::exists("OUT/QAX_FC_M.2"));
  auto to_ada = messages_in("1.MSG");
  ASSERT_EQ(to_ada.size(), 1u);
  EXPECT_EQ(to_ada[0].text, "Glad to be here.\r\n");
}

}  // namespace
}  // namespace messages_e2e
