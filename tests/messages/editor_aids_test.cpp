/*
 * Checks the message editor's key menu and its colour help screen against an in-memory caller.
 * Each check resets the shared run state with start_with_text, queues keys, then compares the
 * callback's return value, the message buffer and the screen. The callback returns 1 when editing
 * is over and 0 to return to the editor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "doorlib/watching_caller.h"
#include "fixture.h"
#include "messages/messages.h"

namespace {

// The run's state, fresh for each test.
messages_test::MessagesRun run_state;

// Reattaches the memory caller, then resets the shared run state, so each case starts with only
// its own keys queued and the buffer holding exactly text.
void start_with_text(const char* text) {
  od_testing::attach_memory_caller();
  run_state.reset();
  messages::set_message_text(run_state.messages, text, std::strlen(text));
}

// Checks every byte of the fixed buffer, not just up to the first zero, so an abort must clear all
// of it and an empty string alone would not pass.
bool buffer_all_zero() {
  for (char c : run_state.messages.buffer)
    if (c != 0) return false;
  return true;
}

// result 1 ends editing and 0 goes back to the editor; emptied tells an abort, which wipes the
// buffer, from a save, which keeps it.
TEST(EditorAids, MenuChoices) {
  const struct {
    const char* keys;
    int result;
    bool emptied;
  } cases[] = {
      {"s", 1, false},                            // save: the text stays to be sent
      {"\r", 1, false},                           // Enter on the first item, Save
      {"a", 1, true},                             // abort: the whole buffer is zeros
      {"\x1b[B\r", 1, true}, {"\x1b", 0, false},  // menu closed: back to the editor
      {"?", 0, false},                            // display help: back to the editor
  };
  for (const auto& c : cases) {
    // Each case starts again from "typed text", so an abort in one case cannot leave the next case
    // checking an empty buffer.
    start_with_text("typed text");
    od_testing::caller().add_input(c.keys);
    EXPECT_EQ(messages::editor_key_callback(run_state.messages), c.result) << c.keys;
    if (c.emptied)
      EXPECT_TRUE(buffer_all_zero()) << c.keys;
    else
      EXPECT_STREQ(run_state.messages.buffer, "typed text") << c.keys;
  }
  start_with_text("");
  od_testing::caller().add_input("C");
  // Called on its own, the help menu returns the key as typed, 'C', not a 0 or 1 result code.
  EXPECT_EQ(messages::editor_help_menu(), 'C');
}

TEST(EditorAids, ColourHelpShowsCodesAndTheirColoursThenRestoresTheEditor) {
  start_with_text("my text");
  od_set_cursor(10, 5);
  od_printf("`cyan`what the editor shows");
  std::string before = od_testing::screen_text();
  od_testing::caller().add_input("c");  // Color Help
  od_testing::caller().add_input("x");  // any key ends it
  EXPECT_EQ(messages::editor_key_callback(run_state.messages), 0);
  // The whole screen must match the snapshot taken before the help, including the text written at
  // the moved cursor.
  EXPECT_EQ(od_testing::screen_text(), before);
  EXPECT_EQ(od_control.colour_delimiter, '`');
  EXPECT_STREQ(run_state.messages.buffer, "my text");

  // Left waiting, the help window is there to look at.
  start_with_text("");
  widgets_test::WatchingCaller& w = widgets_test::watch({});
  // With no keys queued, the wait for a key throws ExitCalled, and the watching caller records the
  // screen as it stands at that wait.
  EXPECT_THROW(messages::colour_help_screen(), od_testing::ExitCalled);
  // The delimiter must be '`' again even though the help was left by an exception.
  EXPECT_EQ(od_control.colour_delimiter, '`');
  ASSERT_EQ(w.seen.size(), 1u);
  const od::Screen& help = w.seen[0];
  auto row = [&](int r) { return help.row_text(r); };
  EXPECT_NE(row(2).find("Color Help Screen"), std::string::npos);
  EXPECT_NE(row(3).find("If you want to use COLORS in your messages"), std::string::npos);
  EXPECT_NE(row(4).find("back-quotes (e.g. `red`) within"), std::string::npos);
  EXPECT_NE(row(6).find("`[Modifier] [Foreground] on [Modifier] [Background]`."), std::string::npos);
  EXPECT_NE(row(9).find("Foreground Colors"), std::string::npos);
  EXPECT_NE(row(12).find("Brown     White     Yellow"), std::string::npos);
  EXPECT_NE(row(15).find("`Blue on grey` `Bright red on blue`"), std::string::npos);
  EXPECT_NE(row(16).find("`Bright white on flashing red`"), std::string::npos);
  EXPECT_NE(row(18).find("< Press any key to continue >"), std::string::npos);
  // Each example is shown in the colour it names.
  size_t at = row(15).find("`Blue on grey`");
  // The attribute is read from a letter inside each example rather than from its back-quote.
  EXPECT_EQ(help.at(15, static_cast<int>(at) + 2).attr, 0x71);
  at = row(16).find("`Bright white");
  EXPECT_EQ(help.at(16, static_cast<int>(at) + 2).attr, 0xCF);
  at = row(12).find("Yellow");
  EXPECT_EQ(help.at(12, static_cast<int>(at) + 1).attr, 0x0E);
}

}  // namespace
