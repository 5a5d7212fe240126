/*
 * Runs line_editor for a plain caller with scripted keys and checks the number of lines it returns
 * and the text it stores. The cases cover single keys, Ctrl-C, the numbered echo and the refusals
 * on the last of 15 lines. Every call goes through run, which resets the shared run_state first.
 */
#include <gtest/gtest.h>

#include <string>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "fixture.h"
#include "messages/messages.h"

namespace {

// The run's state, fresh for each test.
messages_test::MessagesRun run_state;

struct Result {
  int lines;
  std::string text;
};

// Stored text is taken up to message_length rather than to the first zero byte.
Result run(const std::string& keys, int width = 75, int max_lines = 15) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od_testing::attach_memory_caller(plain);
  run_state.reset();
  od_testing::caller().add_input(keys);
  int lines = messages::line_editor(run_state.messages, width, max_lines);
  return {lines, std::string(run_state.messages.buffer, messages::message_length(run_state.messages))};
}

struct Case {
  const char* what;
  std::string keys;
  int width;
  int lines;
  std::string text;
};

TEST(LineEditor, Keys) {
  // Enter is typed as "\r" but stored as "\r\n", so the expected text differs from the keys.
  const std::string fifteen_lines = [] {
    std::string s;
    for (int i = 0; i < 15; ++i) s += "a\r";
    return s;
  }();
  const std::string fifteen_texts = [] {
    std::string s;
    for (int i = 0; i < 15; ++i) s += "a\r\n";
    return s;
  }();
  // Worked examples: Tab pads to the next multiple of 8, so "abc" gets five spaces and "ab " gets
  // six; Delete (0x7f) wipes the whole current line; a soft wrap at width 20 adds two lines to the
  // count but no line end to the text.
  const Case cases[] = {
      {"Ctrl-Z on an empty first line", "\x1a", 75, 1, "\r\n"},
      {"a word and Ctrl-Z", "word\x1a", 75, 1, "word"},
      {"a word, Enter and Ctrl-Z", "word\r\x1a", 75, 2, "word\r\n\r\n"},
      {"Ctrl-K saves", "x y\x0b", 75, 1, "x y"},
      {"Escape saves", "x\x1b", 75, 1, "x"},
      {"Tab at the start of a line", "\tx\x1a", 75, 1, "        x"},
      {"Tab after three characters", "abc\tx\x1a", 75, 1, "abc     x"},
      {"Tab after a finished word", "ab \tx\x1a", 75, 1, "ab      x"},
      {"Delete erases the line and the word being typed", "hello wor\x7fnew\x1a", 75, 1, "new"},
      {"Delete on the second line keeps the first", "one\rtwo th\x7fz\x1a", 75, 2, "one\r\nz"},
      {"Backspace at the start changes nothing", "\b\bab\x1a", 75, 1, "ab"},
      {"Backspace within a word", "ab\bc\x1a", 75, 1, "ac"},
      {"Backspace into a finished word", "abc \b\bd\x1a", 75, 1, "abd"},
      {"other control keys are ignored", "a\x01\x02\x05z\x1a", 75, 1, "az"},
      {"a word past the wrap point moves down", "aaaa bbbb cccc dddd\x1a", 20, 2, "aaaa bbbb cccc dddd"},
      {"a word as long as a line", "abcdefghijklmnopq\x1a", 20, 3, " abcdefghijklmnopq"},
      {"fifteen lines end editing", fifteen_lines, 75, 15, fifteen_texts},
      {"a width out of range is 80", std::string(72, 'x') + "\x1a", 200, 1, std::string(72, 'x')},
  };
  for (const Case& c : cases) {
    // Names the case in any failure, since one test checks them all.
    SCOPED_TRACE(c.what);
    Result r = run(c.keys, c.width);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.text, c.text);
  }
}

TEST(LineEditor, CtrlCAbortsAtAnyPoint) {
  // Ctrl-C returns 0 lines whether nothing, part of a line or whole lines were typed.
  for (const char* keys : {"\x03", "some text\x03", "one\rtwo\r\x03"}) {
    Result r = run(keys);
    EXPECT_EQ(r.lines, 0) << keys;
  }
}

TEST(LineEditor, NumbersLinesAndErasesAWrappedWord) {
  run("aaaa bbbb cccc dd\x1a", 20);
  const std::string& out = od_testing::caller().output();
  EXPECT_EQ(out.find("\r\n 1: aaaa bbbb cccc "), 0u);
  // The word that reached the wrap point is erased and starts line 2.
  EXPECT_NE(out.find("cccc \b\b\b\b\b     \r\n 2: cccc dd"), std::string::npos);
  EXPECT_EQ(od_testing::row(2), " 1: aaaa bbbb");
  EXPECT_EQ(od_testing::row(3), " 2: cccc dd");

  run("ab\b\x1a");
  // A Backspace echoes back, space, back, so the erased character is blanked on screen.
  EXPECT_NE(od_testing::caller().output().find("ab\b \b"), std::string::npos);
}

}  // namespace

namespace {

// Fourteen lines ended by Enter, then the keys of the last line.
Result last_line(const std::string& keys) {
  std::string all;
  for (int i = 0; i < 14; ++i) all += "a\r";
  return run(all + keys);
}

std::string first_fourteen() {
  std::string s;
  for (int i = 0; i < 14; ++i) s += "a\r\n";
  return s;
}

TEST(LineEditor, TheLastLineRefusesWhatWouldWrapAndSaysWhy) {
  const std::string note = "The message is full (15 lines): Ctrl-Z saves it, Backspace makes room.";
  std::string words;
  // At 65 characters, four more reach 69, the most the last line keeps: "long", "abcd", "abxy" and
  // a Tab padding "ab" to 69 all stop there.
  for (int i = 0; i < 13; ++i) words += "word ";  // 65 characters
  struct Case {
    const char* what;
    std::string keys;
    std::string last;  // the 15th line as stored
  };
  const Case cases[] = {
      // The 70th character would send the word to a 16th line: it and the
      // keys after it are refused, the word typed so far is kept whole.
      {"a word at the limit", words + "longer than the rest\x1a", words + "long"},
      {"a blank at the limit", words + "abcd     \x1a", words + "abcd"},
      {"Backspace makes room again", words + "abcdef\b\bxy\x1a", words + "abxy"},
      {"a Tab near the limit stops there", words + "ab\t\t\x1a", words + "ab  "},
      {"Enter still ends the last line", words + "abcdefgh\r", words + "abcd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = last_line(c.keys);
    EXPECT_EQ(r.lines, 15);
    EXPECT_EQ(r.text, first_fourteen() + c.last);
    const std::string& out = od_testing::caller().output();
    size_t said = out.find(note);
    ASSERT_NE(said, std::string::npos);
    EXPECT_EQ(out.find(note, said + 1), std::string::npos);  // said once; further refusals ring the bell
    // The line is shown again below the note, as far as it was typed.
    EXPECT_EQ(out.compare(said + note.size(), 2 + 4 + 65, "\r\n15: " + words), 0);
  }

  // Lines before the last still wrap as before.
  Result r = run(std::string(13, 'a') + "\r" + words + "wrapped\x1a");
  EXPECT_EQ(r.text, std::string(13, 'a') + "\r\n" + words + "wrapped");
  EXPECT_EQ(od_testing::caller().output().find(note), std::string::npos);
}

}  // namespace
