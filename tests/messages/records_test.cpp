/*
 * Checks the byte layout that pack_player_message and pack_league_message produce, and how
 * read_player_message and read_league_message walk it back. A player record is a 21-byte handle, a
 * 51-byte real name, a 16-bit BBS number and a 16-bit text length, both low byte first, then the
 * text. A league record puts the recipient's two name fields in front of one. Readers pull from a
 * ByteReader over a string or a share_open handle. They report kRecord, kEnd at a clean end, or
 * kDamaged, and a bad length must neither read past the data nor lose the records before it.
 */
#include "messages/records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/share.h"
#include "support/support.h"

namespace {

std::string nuls(size_t n) { return std::string(n, '\0'); }

// Builds a message with only the fields the record holds.
messages::PlayerMessage make(const std::string& handle, const std::string& real, int16_t bbs, const std::string& text) {
  messages::PlayerMessage m;
  m.sender_handle = handle;
  m.sender_real_name = real;
  m.sender_bbs = bbs;
  m.text = text;
  return m;
}

TEST(MessageRecords, PlayerRecordFieldByField) {
  std::string b = messages::pack_player_message(make("Bob", "Bob Baker", 3, "Hi `red`100%"));
  // 76 header bytes plus the 12 text characters, with no terminator after the text.
  ASSERT_EQ(b.size(), 76u + 12u);
  EXPECT_EQ(b.substr(0, 21), "Bob" + nuls(18));
  EXPECT_EQ(b.substr(21, 51), "Bob Baker" + nuls(42));
  EXPECT_EQ(b.substr(72, 2), std::string("\x03\x00", 2));
  // The length field holds 12, the length of the text.
  EXPECT_EQ(b.substr(74, 2), std::string("\x0c\x00", 2));
  EXPECT_EQ(b.substr(76), "Hi `red`100%");

  // Over-long names keep their terminator; numbers are little-endian.
  b = messages::pack_player_message(make(std::string(25, 'h'), std::string(60, 'r'), -2, std::string(300, 't')));
  // Names are cut to 20 and 50 characters, so a NUL still ends each field.
  EXPECT_EQ(b.substr(0, 21), std::string(20, 'h') + nuls(1));
  EXPECT_EQ(b.substr(21, 51), std::string(50, 'r') + nuls(1));
  // -2 is stored as FE FF and the text length 300 as 2C 01, low byte first.
  EXPECT_EQ(b.substr(72, 4), std::string("\xfe\xff\x2c\x01", 4));
}

TEST(MessageRecords, LeagueRecordStartsWithTheRecipient) {
  messages::LeagueMessage lm;
  lm.recipient_handle = "Carol";
  lm.recipient_real_name = "Carol Cole";
  lm.message = make("Alice", "Alice Able", 2, "hello");
  std::string b = messages::pack_league_message(lm);
  // The recipient takes the same 21- and 51-byte fields; from byte 72 on, the record is exactly a
  // packed player message.
  EXPECT_EQ(b.substr(0, 21), "Carol" + nuls(16));
  EXPECT_EQ(b.substr(21, 51), "Carol Cole" + nuls(41));
  EXPECT_EQ(b.substr(72), messages::pack_player_message(lm.message));

  // Two records back to back must both come back whole, then a clean kEnd.
  messages::ByteReader in = messages::bytes_reader(b + b);
  messages::LeagueMessage back;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(messages::read_league_message(in, &back), messages::MessageRead::kRecord);
    EXPECT_EQ(back.recipient_handle, "Carol");
    EXPECT_EQ(back.recipient_real_name, "Carol Cole");
    EXPECT_EQ(back.message.sender_handle, "Alice");
    EXPECT_EQ(back.message.sender_bbs, 2);
    EXPECT_EQ(back.message.text, "hello");
  }
  EXPECT_EQ(messages::read_league_message(in, &back), messages::MessageRead::kEnd);
  // An address with no message after it is damage, not an end.
  EXPECT_EQ(messages::read_league_message(messages::bytes_reader(b.substr(0, 72)), &back),
            messages::MessageRead::kDamaged);
}

TEST(MessageRecords, ReadsRecordsBackToBackFromAFileHandle) {
  tw_test::TempDir dir;
  std::string a = messages::pack_player_message(make("Ann", "Ann A", 0, "first\r\n"));
  std::string b = messages::pack_player_message(make("Ben", "Ben B", 1, ""));
  tw_test::write_file("7.MSG", a + b);
  int h = core::share_open("7.MSG", core::SH_RDONLY);
  ASSERT_GE(h, 0);
  // handle_reader reads the same layout straight from the open file handle, one record per call.
  messages::ByteReader in = messages::handle_reader(h);
  messages::PlayerMessage m;
  ASSERT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kRecord);
  EXPECT_EQ(m.sender_handle, "Ann");
  EXPECT_EQ(m.text, "first\r\n");
  // text_cut stays false when the whole stored text was read.
  EXPECT_FALSE(m.text_cut);
  ASSERT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kRecord);
  EXPECT_EQ(m.sender_real_name, "Ben B");
  EXPECT_EQ(m.sender_bbs, 1);
  EXPECT_EQ(m.text, "");
  EXPECT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kEnd);
  core::share_close(h);
}

// A header whose stored text length is `length` (as the two bytes hold it).
std::string header_with_length(uint16_t length) {
  std::string h = messages::pack_player_message(make("Evil", "Evil E", 0, ""));
  // Overwrites the length bytes 74 and 75, low byte first, and leaves the rest of the header as
  // packed.
  h[74] = static_cast<char>(length & 0xFF);
  h[75] = static_cast<char>(length >> 8);
  return h;
}

TEST(MessageRecords, HostileLengthsNeverOverrunAndKeepEarlierRecords) {
  const std::string good = messages::pack_player_message(make("Good", "Good G", 0, "kept"));
  const std::string next = messages::pack_player_message(make("Next", "Next N", 0, "after"));
  struct Case {
    const char* what;
    std::string second;  // what follows the good record
    messages::MessageRead expect;
    size_t text_size;    // of the second record, when one is read
    bool next_readable;  // a record after it is still found
  };
  // 0xFFFF and 60000 are refused and stop the reading. Length 5000 with every byte present keeps
  // kMaxMessageText characters, sets text_cut, and skips the rest so the next record is found.
  // 32767 or 100 with too few bytes keeps what is there (kMaxMessageText, or the 5 of "short"),
  // sets text_cut, then gives kEnd. A header cut to 40 bytes is damage.
  const Case cases[] = {
      {"length -1", header_with_length(0xFFFF) + next, messages::MessageRead::kDamaged, 0, false},
      {"length 60000 (negative as 16 bits)", header_with_length(60000) + std::string(100, 'x'),
       messages::MessageRead::kDamaged, 0, false},
      {"length 5000, all there", header_with_length(5000) + std::string(5000, 'y') + next,
       messages::MessageRead::kRecord, messages::kMaxMessageText, true},
      {"length 32767, file ends early", header_with_length(32767) + std::string(4000, 'z'),
       messages::MessageRead::kRecord, messages::kMaxMessageText, false},
      {"length 100, file ends early", header_with_length(100) + "short", messages::MessageRead::kRecord, 5, false},
      {"header cut short", header_with_length(10).substr(0, 40), messages::MessageRead::kDamaged, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages::ByteReader in = messages::bytes_reader(good + c.second);
    messages::PlayerMessage m;
    // The good record before the bad one must read back in every case.
    ASSERT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kRecord);
    EXPECT_EQ(m.text, "kept");
    ASSERT_EQ(messages::read_player_message(in, &m), c.expect);
    if (c.expect == messages::MessageRead::kRecord) {
      EXPECT_EQ(m.sender_handle, "Evil");
      EXPECT_EQ(m.text.size(), c.text_size);
      EXPECT_TRUE(m.text_cut);
    }
    if (c.next_readable) {
      ASSERT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kRecord);
      EXPECT_EQ(m.text, "after");
    }
    // A cut-short record that used up the data is followed by kEnd, not damage.
    if (c.expect == messages::MessageRead::kRecord && !c.next_readable) {
      EXPECT_EQ(messages::read_player_message(in, &m), messages::MessageRead::kEnd);
    }
  }
}

}  // namespace
