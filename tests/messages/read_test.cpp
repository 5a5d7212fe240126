#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/share.h"
#include "fixture.h"
#include "platform/platform.h"

namespace messages_test {
namespace {

class ReadTest : public MessagesTest {
 protected:
  void SetUp() override { start(); }
  void put_messages(const std::vector<PlayerMessage>& msgs, const std::string& path = "0.MSG") {
    std::string bytes;
    for (const PlayerMessage& m : msgs) bytes += pack_player_message(m);
    tw_test::write_file(path, bytes);
  }
  // Row r of the screen from column c on.
  std::string at(int r, int c = 1) {
    std::string s = od_testing::row(r);
    return s.size() >= static_cast<size_t>(c) ? s.substr(static_cast<size_t>(c - 1)) : std::string();
  }
};

std::string numbered_lines(int n, const char* end) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + end;
  return s;
}

TEST_F(ReadTest, NothingWaitingShowsNothing) {
  read_messages();
  EXPECT_EQ(od_testing::caller().output(), "");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
  EXPECT_FALSE(tw_test::exists("0.MSG"));
}

TEST_F(ReadTest, ShowsEachMessageWithItsSenderThenDeletesThem) {
  put_messages({message("Bob", "Bob Baker", 0, "first\r\n"), message("Carl", "Carl C", 0, "second")});
  keys({"x", "N"});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);  // hangs up at the second message
  EXPECT_EQ(at(6, 7), "From: Carl on Home Board");
  EXPECT_EQ(at(8), "second");
  EXPECT_EQ(std::string(g_players.looked_up.handle), "Carl");
  EXPECT_EQ(std::string(g_players.looked_up.real_name), "Carl C");
  EXPECT_STREQ(g_messages.buffer, "second");

  start();
  put_messages({message("Bob", "Bob Baker", 0, "first\r\n"), message("Carl", "Carl C", 0, "second")});
  keys({"x", "N", "x", "\r"});
  read_messages();
  EXPECT_TRUE(shown("first"));
  EXPECT_TRUE(shown("Do you want to reply to this message"));
  EXPECT_FALSE(tw_test::exists("0.MSG"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, PagesOfFifteenLinesWithTheContinuedHeader) {
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(20, "\n"))});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);  // waits at the end of the first page
  EXPECT_EQ(at(6, 7), "From: Bob on Home Board");
  EXPECT_EQ(at(8), "line 1");
  EXPECT_EQ(at(22), "line 15");
  EXPECT_EQ(at(23), "                         < Press any key to continue >");

  start();
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(20, "\n"))});
  keys({"x"});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);  // at the end of the message
  EXPECT_EQ(at(6, 7), "From: Bob on Home Board <Continued>");
  EXPECT_EQ(at(8), "line 16");
  EXPECT_EQ(at(12), "line 20");
  EXPECT_EQ(at(13), "");  // the empty rest after the last line end
  EXPECT_NE(at(14).find("Press any key"), std::string::npos);
}

TEST_F(ReadTest, CarriageReturnAndLineFeedEachEndALine) {
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(10, "\r\n"))});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);
  // Eight text lines with an empty line after each fill the first page...
  EXPECT_EQ(at(8), "line 1");
  EXPECT_EQ(at(9), "");
  EXPECT_EQ(at(22), "line 8");
  EXPECT_NE(at(23).find("Press any key"), std::string::npos);

  start();
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(10, "\r\n"))});
  keys({"x"});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);
  // ...and the next starts with the empty line that belongs to the eighth.
  EXPECT_EQ(at(8), "");
  EXPECT_EQ(at(9), "line 9");
}

TEST_F(ReadTest, ShowsOnlyTheFirst1126CharactersAndALastLineWithoutEnd) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(79, static_cast<char>('A' + i)) + "\n";  // 80 each
  put_messages({message("Bob", "Bob Baker", 0, text)});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);
  EXPECT_EQ(at(21), std::string(79, 'N'));
  EXPECT_EQ(at(22), "OOOOOO");  // 14 x 80 + 6 = 1,126
  EXPECT_NE(at(23).find("Press any key"), std::string::npos);
  EXPECT_EQ(od_testing::caller().output().find("OOOOOOO"), std::string::npos);
}

TEST_F(ReadTest, ColourNamesActAndEverythingElseIsShownAsItIs) {
  put_messages({message("%s`red`", "Odd Name", 0, "100% `bright red`sure`` %s %d %n `nocolour`\\n")});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);
  EXPECT_EQ(at(6, 7), "From: %s`red` on Home Board");
  EXPECT_EQ(at(8), "100% sure %s %d %n `nocolour`\\n");
  EXPECT_EQ(od_testing::screen().at(8, 6).attr, 0x0C);   // "sure" in bright red
  EXPECT_EQ(od_testing::screen().at(8, 11).attr, 0x07);  // then plain again
}

TEST_F(ReadTest, PlainCallerGetsThePlainHeaderOnEveryPage) {
  start(false);
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(16, "\n"))});
  keys({"x"});
  EXPECT_THROW(read_messages(), od_testing::ExitCalled);
  const std::string& out = od_testing::caller().output();
  size_t first = out.find("From: Bob on Home Board\n\r\n\rline 1\r\n");
  ASSERT_NE(first, std::string::npos) << ::testing::PrintToString(out);
  size_t again = out.find("From: Bob on Home Board\n\r\n\rline 16\r\n", first + 1);
  EXPECT_NE(again, std::string::npos);
  EXPECT_EQ(out.find("Continued"), std::string::npos);
}

TEST_F(ReadTest, ReplyToALeagueSenderGoesToHisBbsWithoutALookup) {
  g_league.this_bbs_number = 2;
  g_league.info.links.push_back(LinkEntry{"1:2/3", 3, "Far Board", true});
  plat::make_directory("OUT");
  put_messages({message("Dan", "Dan Dark", 3, "from afar")});
  keys({"x", "Y", "N", "thanks\x1a", "s"});
  read_messages();
  EXPECT_TRUE(shown("Far Board"));
  ByteReader in = bytes_reader(tw_test::read_file("OUT/QAX_FC_M.3"));
  LeagueMessage lm;
  ASSERT_EQ(read_league_message(in, &lm), MessageRead::kRecord);
  EXPECT_EQ(lm.recipient_handle, "Dan");
  EXPECT_EQ(lm.recipient_real_name, "Dan Dark");
  EXPECT_EQ(lm.message.sender_handle, "Alice");
  EXPECT_EQ(lm.message.text, "thanks\r\n");
  EXPECT_FALSE(tw_test::exists("PLAYER.DAT"));
}

TEST_F(ReadTest, ReplyToALocalSenderFindsHimAgainByHandle) {
  write_players({{"Alice", "Alice Able"}, {"Bob", "Bob Baker", 0, 50}, {"Eve", "Eve E"}});
  put_messages({message("BOB", "stale name", 0, "hi"), message("Ghost", "Gone Away", 0, "boo"),
                message("Carl", "Carl C", 0, "last")});
  keys({"x", "Y", "Y", "\x1a", "s",  // Bob: reply quoting "hi", saved as it is
        "x", "Y", "x",               // Ghost: not found, any key
        "x", "N"});                  // Carl: no reply
  read_messages();
  EXPECT_TRUE(shown("The user was not found in the database, unable to respond."));
  auto to_bob = messages_in("1.MSG");
  ASSERT_EQ(to_bob.size(), 1u);
  EXPECT_EQ(to_bob[0].sender_handle, "Alice");
  EXPECT_EQ(to_bob[0].text, ">hi\r\n");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AMessageSentWhileReadingWaitsInANewFile) {
  // Alice answers her own note: the answer arrives while her file is being read.
  write_players({{"Alice", "Alice Able"}});
  put_messages({message("Alice", "Alice Able", 0, "note to self")});
  keys({"x", "Y", "N", "answer\x1a", "s"});
  read_messages();
  auto waiting = messages_in("0.MSG");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].text, "answer\r\n");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AnAppendHoldingTheFileIsReadNotLost) {
  put_messages({message("Bob", "Bob Baker", 0, "before")});
  // Another node has the file open for appending when the reader starts.
  std::atomic<bool> holding{false};
  std::thread writer([&] {
    int h = share_open("0.MSG", SH_APPEND | SH_CREATE | SH_WRONLY);
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string rec = pack_player_message(message("Carl", "Carl C", 0, "racing"));
    share_write(h, rec.data(), rec.size());
    share_close(h);
  });
  while (!holding) std::this_thread::yield();
  keys({"x", "N", "x", "N"});
  read_messages();
  writer.join();
  EXPECT_TRUE(shown("before"));
  EXPECT_TRUE(shown("racing"));
  EXPECT_FALSE(tw_test::exists("0.MSG"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AnOldReadingCopyIsDroppedUnread) {
  put_messages({message("Old", "Old O", 0, "seen before")}, "0.TMP");
  put_messages({message("New", "New N", 0, "fresh")});
  keys({"x", "N"});
  read_messages();
  EXPECT_TRUE(shown("fresh"));
  EXPECT_FALSE(shown("seen before"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, DamagedLengthsKeepTheMessagesBeforeThem) {
  for (uint16_t length : {uint16_t{0xFFFF}, uint16_t{60000}}) {
    SCOPED_TRACE(length);
    start();
    std::string bad = pack_player_message(message("Bad", "Bad B", 0, ""));
    bad[74] = static_cast<char>(length & 0xFF);
    bad[75] = static_cast<char>(length >> 8);
    put_messages({message("Bob", "Bob Baker", 0, "still here")});
    tw_test::write_file("0.MSG", tw_test::read_file("0.MSG") + bad + std::string(200, 'z'));
    keys({"x", "N", "x"});
    read_messages();
    EXPECT_TRUE(shown("still here"));
    EXPECT_TRUE(shown("is damaged and was skipped"));
    EXPECT_FALSE(tw_test::exists("0.TMP"));
  }

  // A length past the buffer: what fits is shown and the next record still follows.
  start();
  std::string big = pack_player_message(message("Big", "Big B", 0, ""));
  big[74] = static_cast<char>(5000 & 0xFF);
  big[75] = static_cast<char>(5000 >> 8);
  tw_test::write_file("0.MSG",
                      big + std::string(5000, 'y') + pack_player_message(message("Bob", "Bob Baker", 0, "next one")));
  keys({"x", "N", "x", "N"});
  read_messages();
  EXPECT_TRUE(shown("next one"));
}

}  // namespace
}  // namespace messages_test
