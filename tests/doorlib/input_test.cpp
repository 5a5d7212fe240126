// Caller input: the telnet filter, the key decoder, and the od_* input calls.
#include "doorlib/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"

using namespace std::string_literals;

namespace {

// One decoder takes every chunk in order, so chunks model sequences split between reads; the
// closing timeout, unless switched off, releases anything still pending, such as a lone ESC.
std::vector<int> decode(const std::vector<std::string>& chunks, bool timeout_at_end = true) {
  od::KeyDecoder d;
  std::deque<int> keys;
  for (const std::string& c : chunks) d.feed(reinterpret_cast<const unsigned char*>(c.data()), c.size(), &keys);
  if (timeout_at_end) d.timeout(&keys);
  return std::vector<int>(keys.begin(), keys.end());
}

struct KeyCase {
  const char* what;
  std::vector<std::string> chunks;
  std::vector<int> keys;
};

// Every Enter form, CR, LF, CR LF and CR NUL, even split across reads, becomes one '\r'; an ESC
// without a complete sequence comes out as 27 followed by its other bytes, while a position
// report, a number too big for a key or an overlong sequence yields no key.
const KeyCase kKeys[] = {
    {"letters and digits", {"aZ9"}, {'a', 'Z', '9'}},
    {"CR", {"a\rb"}, {'a', '\r', 'b'}},
    {"CR LF is one Enter", {"a\r\nb"}, {'a', '\r', 'b'}},
    {"CR NUL is one Enter", {std::string("a\r\0b", 4)}, {'a', '\r', 'b'}},
    {"lone LF is Enter", {"a\nb"}, {'a', '\r', 'b'}},
    {"CR LF split between reads", {"a\r", "\nb"}, {'a', '\r', 'b'}},
    {"two Enters", {"\r\r"}, {'\r', '\r'}},
    {"CR LF CR LF", {"\r\n\r\n"}, {'\r', '\r'}},
    {"LF LF", {"\n\n"}, {'\r', '\r'}},
    {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {OD_KEY_UP, OD_KEY_DOWN, OD_KEY_RIGHT, OD_KEY_LEFT}},
    {"application-mode arrows", {"\x1bOA\x1bOD"}, {OD_KEY_UP, OD_KEY_LEFT}},
    {"Home and End, every form",
     {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF\x1b[7~\x1b[8~"},
     {OD_KEY_HOME, OD_KEY_END, OD_KEY_HOME, OD_KEY_END, OD_KEY_HOME, OD_KEY_END, OD_KEY_HOME, OD_KEY_END}},
    {"Insert Delete PgUp PgDn",
     {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
     {OD_KEY_INSERT, OD_KEY_DELETE, OD_KEY_PGUP, OD_KEY_PGDN}},
    {"ESC [ K is End, ESC O K no key", {"\x1b[K\x1bOKx"}, {OD_KEY_END, 'x'}},
    {"sequence split in every place", {"\x1b", "[", "3", "~", "x"}, {OD_KEY_DELETE, 'x'}},
    {"ESC alone", {"\x1b"}, {27}},
    {"ESC then a letter", {"\x1bq"}, {27, 'q'}},
    {"ESC ESC", {"\x1b\x1b"}, {27, 27}},
    {"ESC then Enter", {"\x1b\r"}, {27, '\r'}},
    {"unfinished sequence given back", {"\x1b["}, {27, '['}},
    {"cursor position report is no key", {"\x1b[12;40Rx"}, {'x'}},
    // Numbers too big for a key are refused, not overflowed; a sequence too
    // long for a key is dropped whole, its digits do not leak as keys.
    {"a ten-digit key number is no key", {"\x1b[9999999999~x"}, {'x'}},
    {"a five-digit key number is no key", {"\x1b[10003~x"}, {'x'}},
    {"an overlong sequence is dropped whole", {"\x1b[", "99999999999999999999999999999", "~x"}, {'x'}},
    {"DEL and BS", {"\x7f\x08"}, {127, 8}},
    {"high bytes", {"\xe9\xff"}, {0xE9, 0xFF}},
};

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, Keys) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(decode(c.chunks), c.keys) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoding, ::testing::ValuesIn(kKeys));

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  od::KeyDecoder d;
  std::deque<int> keys;
  d.feed(reinterpret_cast<const unsigned char*>("\x1b"), 1, &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.pending());
  // Until the timeout the ESC stays pending, since more bytes could still complete a sequence.
  d.timeout(&keys);
  EXPECT_EQ(keys, std::deque<int>{27});
  EXPECT_FALSE(d.pending());
}

// ---------------------------------------------------------------- telnet

struct TelnetCase {
  std::string what;
  std::vector<std::string> chunks;
  std::string data;
  int width, height;
};

// Doubled IAC yields one 255; option commands and other sub-negotiations vanish; a window-size
// sub-negotiation sets width and height from two big-endian 16-bit values: 00 50 is 80, 00 19 is
// 25, 00 FF FF is 255, and the split case gives 00 84 = 132 and 00 2B = 43; without one both stay
// 0.
const TelnetCase kTelnet[] = {
    {"plain data"s, {"abc"s}, "abc"s, 0, 0},
    {"IAC IAC is 255"s,
     {"a\xff\xff"
      "b"s},
     "a\xff"
     "b"s,
     0,
     0},
    {"options removed"s,
     {"a\xff\xfb\x01"
      "b\xff\xfd\x03"
      "c\xff\xfc\x18\xff\xfe\x22"
      "d"s},
     "abcd"s,
     0,
     0},
    {"two-byte commands removed"s,
     {"a\xff\xf1"
      "b\xff\xf6"
      "c"s},
     "abc"s,
     0,
     0},
    {"NAWS read"s, {"x\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0y"s}, "xy"s, 80, 25},
    {"NAWS with a doubled 255"s, {"\xff\xfa\x1f\x00\xff\xff\x00\x30\xff\xf0z"s}, "z"s, 255, 48},
    {"other sub-negotiation"s,
     {"\xff\xfa\x18\x00"
      "ANSI\xff\xf0q"s},
     "q"s,
     0,
     0},
    {"split in every place"s,
     {"a"s, "\xff"s, "\xfb"s, "\x01"s, "b"s, "\xff"s, "\xfa"s, "\x1f\x00"s, "\x84"s, "\x00\x2b"s, "\xff"s, "\xf0"s,
      "c"s, "\xff"s, "\xff"s},
     "abc\xff"s,
     132,
     43},
};

class TelnetFiltering : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetFiltering, Data) {
  const TelnetCase& c = GetParam();
  od::TelnetFilter f;
  std::string data;
  // The same filter takes every chunk, so a command cut at any byte is completed by the next feed.
  for (const std::string& s : c.chunks) f.feed(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &data);
  EXPECT_EQ(data, c.data) << c.what;
  EXPECT_EQ(f.width(), c.width) << c.what;
  EXPECT_EQ(f.height(), c.height) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetFiltering, ::testing::ValuesIn(kTelnet));

// ---------------------------------------------------------------- od_* input

class LineInput : public ::testing::Test {
 protected:
  od::MemoryChannel* caller = nullptr;
  void SetUp() override { caller = &od_testing::attach_memory_caller(); }
  // The buffer is filled with Z first, so the result shows the terminating NUL that od_input_str
  // wrote; max counts characters, and lo and hi bound the accepted bytes inclusively.
  std::string input(const std::string& keys, int max, unsigned char lo = 32, unsigned char hi = 127) {
    caller->add_input(keys);
    char buf[300];
    std::memset(buf, 'Z', sizeof buf);
    od_input_str(buf, max, lo, hi);
    return buf;
  }
};

TEST_F(LineInput, LimitsAndEditing) {
  struct Case {
    const char* keys;
    int max;
    const char* result;
  } cases[] = {
      {"hello\r", 35, "hello"},
      {"\r", 35, ""},
      {"abcdef\r", 3, "abc"},  // keys past the limit are ignored
      {"abc\x08"
       "d\r",
       10, "abd"},  // Backspace
      {"abc\x7f"
       "d\r",
       10, "abd"},                       // DEL works as Backspace
      {"ab\x1b[3~c\r", 10, "ac"},        // so does the Delete key
      {"\x08\x08x\r", 10, "x"},          // Backspace on an empty line
      {"a\x01\x1b[Ab\tc\r", 10, "abc"},  // control keys and arrows are not text
      {"ab\r\ncd\r", 10, "ab"},          // CR LF is one Enter
      {"abc\r", 0, ""},
  };
  for (const Case& c : cases) {
    // Calling SetUp again attaches a fresh caller, so each case starts with an empty line and no
    // leftover keys.
    SetUp();
    EXPECT_EQ(input(c.keys, c.max), c.result) << c.keys;
  }
}

TEST_F(LineInput, CharacterRange) {
  // Only '0' to '9' are taken, both ends included; 0xE9 passes only when hi reaches 255.
  EXPECT_EQ(input("a1B2\r", 10, '0', '9'), "12");
  SetUp();
  EXPECT_EQ(input("\xe9x\r", 10, 32, 255), "\xe9x");
  SetUp();
  EXPECT_EQ(input("\xe9x\r", 10, 32, 127), "x");
}

TEST_F(LineInput, EchoAndBackspaceOnScreen) {
  // The DEL also erases c on screen, leaving the cursor at column 3 after "ab".
  input("abc\x7f\r", 10);
  EXPECT_EQ(od_testing::row(1), "ab");
  EXPECT_EQ(od_testing::screen().col, 3);
}

TEST_F(LineInput, HangUpDuringInputEndsTheDoor) {
  // A static lets the captureless lambda set the flag and still convert to a plain handler.
  static bool ran;
  ran = false;
  od_control.before_exit_handler = [] { ran = true; };
  caller->add_input("ab");  // then the caller hangs up
  char buf[10];
  // When the input runs out, od_input_str does not return: before_exit_handler runs and the door
  // exits with code 0.
  try {
    od_input_str(buf, 9, 32, 127);
    FAIL() << "od_input_str returned";
  } catch (const od_testing::ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_TRUE(ran);
}

TEST(GetAnswer, ReturnsTheKeyAsListed) {
  struct Case {
    const char* keys;
    const char* typed;
    char answer;
  } cases[] = {
      {"YN\r", "y", 'Y'}, {"YN\r", "xq\r", '\r'},   {"YN\n", "\r", '\n'},
      {"yn", "N", 'n'},   {"YN", "\r\x1b[Ay", 'Y'}, {"12Q", "0q", 'Q'},
  };
  // Each case gets a fresh caller; a reply matches either letter case and comes back as listed,
  // typed Enter matches a listed '\r' or '\n', and unlisted keys and arrows are skipped.
  for (const Case& c : cases) {
    od::MemoryChannel& caller = od_testing::attach_memory_caller();
    caller.add_input(c.typed);
    EXPECT_EQ(od_get_answer(c.keys), c.answer) << c.keys << " / " << c.typed;
  }
}

TEST(GetKey, WaitingAndNotWaiting) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  caller.add_input("ab");
  EXPECT_EQ(od_get_key(false), 0);  // nothing typed ahead
  EXPECT_EQ(od_get_key(true), 'a');
  // After the waiting read the rest of the typed input is buffered, so a non-waiting call finds
  // 'b'; once empty it returns 0.
  EXPECT_EQ(od_get_key(false), 'b');
  EXPECT_EQ(od_get_key(false), 0);
  // Extended keys other than Delete mean nothing to a single-key prompt.
  caller.add_input("\x1b[A\x1b[3~z");
  // The up arrow is skipped and Delete comes back as 127.
  EXPECT_EQ(od_get_key(true), 127);
  EXPECT_EQ(od_get_key(true), 'z');
  caller.add_input("\x1b[B");
  caller.add_input("q");
  EXPECT_EQ(od_get_key(true), 'q');
  caller.add_input("\x1b[C\x1b[D");
  caller.add_input("\x1b[C");
  caller.add_input("r");
  // od_get_input reports arrows as extended codes, in order, across separately added chunks.
  EXPECT_EQ(od_get_input(-1), OD_KEY_RIGHT);
  EXPECT_EQ(od_get_input(-1), OD_KEY_LEFT);
  EXPECT_EQ(od_get_input(-1), OD_KEY_RIGHT);
  EXPECT_EQ(od_get_input(-1), 'r');
}

TEST(GetKey, ClearKeybufferDropsTypedAheadKeys) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  caller.add_input("abc");
  EXPECT_EQ(od_get_key(true), 'a');
  // 'b' and 'c', already buffered after the first key, are dropped, so the next key is the newly
  // typed 'd'.
  od_clear_keybuffer();
  caller.add_input("d");
  EXPECT_EQ(od_get_key(true), 'd');
}

}  // namespace
