// Two callers of one BBS write to each other: Ada sends Bob a message, Bob
// reads it on his next visit and answers with a quote, Ada reads the answer.
// Once with ANSI callers and the full-screen editor, once with plain
// callers and the line editor.
#include "e2e_fixture.h"

namespace messages_e2e {
namespace {

// Four visits run one after another. Each block's Harness is destroyed at the block's end, after
// leave has waited for the program to exit.
TEST_F(MessagesE2E, AnsiCallersWithTheFullScreenEditor) {
  {
    auto bob = visit(kBob, true);
    // Bob joins first so that Ada can find him by name when she writes.
    join(*bob, kBob);
    leave(*bob);
  }
  {
    auto ada = visit(kAda, true);
    join(*ada, kAda);
    start_message(*ada, "Bob");
    // Ctrl-Z ends typing and opens the editor menu, where 's' saves.
    ada->send("Hello Bob, 100% ready for a game?\x1a");
    ASSERT_TRUE(ada->wait_for_text("Editor Help")) << ada->screen_text();
    ada->send("s");
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    // Mail for Bob is stored in 0.MSG.
    EXPECT_TRUE(tw_test::exists("0.MSG"));
    leave(*ada);
  }
  {
    auto bob = visit(kBob, true);
    see_message(*bob, "Ada", {"Hello Bob, 100% ready for a game?"});
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text("Do you want to quote the original message")) << bob->screen_text();
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text(">Hello Bob, 100% ready for a game?")) << bob->screen_text();
    ASSERT_TRUE(bob->wait_for_text("To: Ada on Harbour BBS")) << bob->screen_text();
    // Enter first moves the cursor past the quoted line before the answer is typed.
    bob->send("\rAlways. Deal me in!\x1a");
    ASSERT_TRUE(bob->wait_for_text("Editor Help")) << bob->screen_text();
    bob->send("s");
    ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
    // Once Bob has read the message and answered it, neither his message file nor its temporary
    // file remains.
    EXPECT_FALSE(tw_test::exists("0.MSG"));
    EXPECT_FALSE(tw_test::exists("0.TMP"));
    leave(*bob);
  }
  {
    auto ada = visit(kAda, true);
    see_message(*ada, "Bob", {">Hello Bob, 100% ready for a game?", "Always. Deal me in!"});
    ada->send("N");
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    // Ada's file 1.MSG is removed once she has read Bob's answer.
    EXPECT_FALSE(tw_test::exists("1.MSG"));
    leave(*ada);
  }
}

TEST_F(MessagesE2E, PlainCallersWithTheLineEditor) {
  {
    auto bob = visit(kBob, false);
    join(*bob, kBob);
    leave(*bob);
  }
  {
    auto ada = visit(kAda, false);
    join(*ada, kAda);
    start_message(*ada, "Bob");
    // The plain caller gets the numbered line editor instead of the full-screen one.
    ASSERT_TRUE(ada->wait_for_text(" 1:")) << ada->screen_text();
    ada->send("Hello Bob, ready\r");
    ASSERT_TRUE(ada->wait_for_text(" 2:")) << ada->screen_text();
    ada->send("for a game?\x1a");
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    // Not one escape byte may reach a plain caller during the whole visit.
    EXPECT_EQ(ada->raw_output().find('\x1b'), std::string::npos);
    leave(*ada);
  }
  {
    auto bob = visit(kBob, false);
    see_message(*bob, "Ada", {"Hello Bob, ready", "for a game?"});
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text("Do you want to quote the original message")) << bob->screen_text();
    bob->send("Y");
    ASSERT_TRUE(bob->wait_for_text(" 1:")) << bob->screen_text();
    EXPECT_TRUE(bob->contains(">Hello Bob, ready")) << bob->screen_text();
    bob->send("Always.\x1a");
    ASSERT_TRUE(bob->wait_for_text("Which:")) << bob->screen_text();
    leave(*bob);
  }
  {
    auto ada = visit(kAda, false);
    // Each quoted line keeps its own '>' prefix, and Bob's answer comes after them.
    see_message(*ada, "Bob", {">Hello Bob, ready", ">for a game?", "Always."});
    ada->send("N");
    ASSERT_TRUE(ada->wait_for_text("Which:")) << ada->screen_text();
    leave(*ada);
  }
}

}  // namespace
}  // namespace messages_e2e
