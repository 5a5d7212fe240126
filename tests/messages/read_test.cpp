/*
 * Drives messages::read_messages with scripted keys, then checks the screen, the caller's output
 * and the files left behind. 0.MSG holds the records waiting to be read. 0.TMP is the reading
 * copy, and its unseen records survive a cut-off. A stray 0.TM$ must be gone after a reading. When
 * the scripted keys run out, the reader throws od_testing::ExitCalled, which these tests treat as
 * the caller hanging up at that point. The header sits on row 6 from column 7 and the text starts
 * on row 8.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/share.h"
#include "fixture.h"
#include "platform/platform.h"

namespace messages_test {
namespace {

// Starts the run in SetUp, so a test that needs a plain caller or a second reading calls start()
// again itself.
class ReadTest : public MessagesTest {
 protected:
  void SetUp() override { start(); }
  // Packs each message and writes the records back to back. 0.MSG is the file read_messages reads
  // in these tests; another path, such as 0.TMP, plants a reading copy.
  void put_messages(const std::vector<messages::PlayerMessage>& msgs, const std::string& path = "0.MSG") {
    std::string bytes;
    for (const messages::PlayerMessage& m : msgs) bytes += messages::pack_player_message(m);
    tw_test::write_file(path, bytes);
  }
  // Row r of the screen from column c on.
  std::string at(int r, int c = 1) {
    // Columns are 1-based: at(6, 7) drops six leading columns, so a row of six blanks then "From:
    // Bob" gives "From: Bob". A row shorter than c comes back empty.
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
  // With no 0.MSG the reader returns false, writes nothing to the caller, and creates neither a
  // reading copy nor an empty message file.
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_EQ(od_testing::caller().output(), "");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
  EXPECT_FALSE(tw_test::exists("0.MSG"));
}

TEST_F(ReadTest, ShowsEachMessageWithItsSenderThenDeletesThem) {
  put_messages({message("Bob", "Bob Baker", 0, "first\r\n"), message("Carl", "Carl C", 0, "second")});
  // Each message takes one page key "x" and one answer to its reply question ("N", then Enter for
  // the last).
  keys({"x", "N", "x", "\r"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_TRUE(shown("first"));
  EXPECT_EQ(at(6, 7), "From: Carl on Home Board");
  EXPECT_EQ(at(8), "second");
  // The last message read stays behind: its sender in players.looked_up and its text in the
  // message buffer, which is what a reply works from.
  EXPECT_EQ(std::string(run.players.looked_up.handle), "Carl");
  EXPECT_EQ(std::string(run.players.looked_up.real_name), "Carl C");
  EXPECT_STREQ(run.messages.buffer, "second");
  EXPECT_TRUE(shown("Do you want to reply to this message"));
  // A full reading deletes the waiting file, the copy and the scratch file.
  EXPECT_FALSE(tw_test::exists("0.MSG"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
  EXPECT_FALSE(tw_test::exists("0.TM$"));
}

// The door ends (the caller hangs up) at some key of the reading: the
// messages whose last page the caller had not yet passed stay in the
// reading copy, the ones he had seen are gone, and the next reading shows
// what is left before the messages that came meanwhile.
TEST_F(ReadTest, AReadingCutOffKeepsWhatWasNotSeen) {
  // Twenty lines make Bob's message two pages, so a hang-up on either of its pages keeps it.
  const std::vector<messages::PlayerMessage> three = {message("Bob", "Bob Baker", 0, numbered_lines(20, "\n")),
                                                      message("Carl", "Carl C", 0, "second"),
                                                      message("Dan", "Dan D", 0, "third")};
  struct Case {
    const char* what;
    std::initializer_list<std::string> keys;  // typed before the hang-up
    size_t kept;                              // messages left in the copy, from the end
  };
  // kept counts from the end. With no keys the cut comes on page one, and with "x" on page two;
  // Bob is kept both times. A second "x" passes his last page, so at his reply question only Carl
  // and Dan remain. After Dan's last page all three are gone.
  const Case cases[] = {
      {"on the first page of a long message", {}, 3},
      {"at the end of the long message", {"x"}, 3},
      {"at the reply question after it", {"x", "x"}, 2},
      {"at the last message's reply question", {"x", "x", "N", "x", "N", "x"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Clears any copy the previous case left, so each case sees only its own reading.
    std::remove("0.TMP");
    put_messages(three);
    keys(c.keys);
    EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
    EXPECT_FALSE(tw_test::exists("0.MSG"));
    EXPECT_FALSE(tw_test::exists("0.TM$"));
    std::string rest;
    // The copy must hold exactly the packed records of the kept messages, in their order, byte for
    // byte.
    for (size_t i = three.size() - c.kept; i < three.size(); ++i) rest += messages::pack_player_message(three[i]);
    EXPECT_EQ(tw_test::read_file("0.TMP"), rest);
    // With nothing kept the copy is removed, not left as an empty file.
    EXPECT_EQ(tw_test::exists("0.TMP"), c.kept > 0);
  }

  // The next visit: first the rest of the old reading, then a new message.
  start();
  std::remove("0.TMP");
  put_messages(three);
  // Bob's two pages and his reply question are passed, then the caller hangs up on Carl's page,
  // leaving Carl and Dan in the copy.
  keys({"x", "x", "N"});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
  start();
  put_messages({message("Eve", "Eve E", 0, "arrived later")});
  // Three messages now: the two left in the copy and Eve's, each with a page key and a declined
  // reply.
  keys({"x", "N", "x", "N", "x", "N"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  const std::string& out = od_testing::caller().output();
  // The copy's records come first and in their order, then what arrived in 0.MSG. Bob, seen
  // before, does not come back.
  size_t second = out.find("second"), third = out.find("third"), later = out.find("arrived later");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, third);
  EXPECT_LT(third, later);
  EXPECT_NE(later, std::string::npos);
  EXPECT_EQ(out.find("line 1\r\n"), std::string::npos);  // seen before: not shown again
  EXPECT_FALSE(tw_test::exists("0.MSG"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, PagesOfFifteenLinesWithTheContinuedHeader) {
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(20, "\n"))});
  // Fifteen text lines fill rows 8 to 22 and the prompt takes row 23. No key follows, so the
  // reader stops there.
  EXPECT_THROW((void)messages::read_messages(run.messages),
               od_testing::ExitCalled);  // waits at the end of the first page
  EXPECT_EQ(at(6, 7), "From: Bob on Home Board");
  EXPECT_EQ(at(8), "line 1");
  EXPECT_EQ(at(22), "line 15");
  EXPECT_EQ(at(23), "                         < Press any key to continue >");

  start();
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(20, "\n"))});
  keys({"x"});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);  // at the end of the message
  EXPECT_EQ(at(6, 7), "From: Bob on Home Board <Continued>");
  EXPECT_EQ(at(8), "line 16");
  EXPECT_EQ(at(12), "line 20");
  EXPECT_EQ(at(13), "");  // the empty rest after the last line end
  EXPECT_NE(at(14).find("Press any key"), std::string::npos);
}

// A message shows the line ends it was stored with, the same on every
// page: CR LF (as the editors store them) is one line end, and so is a CR or
// an LF alone; an empty line stays one empty line.
TEST_F(ReadTest, LinesEndWhereTheyWereStoredOnEveryPage) {
  const char* ends[] = {"\r\n", "\r", "\n"};
  for (const char* end : ends) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + end + (i == 3 ? end : "");
    start();
    put_messages({message("Bob", "Bob Baker", 0, text)});
    EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
    EXPECT_EQ(at(8), "line 1");
    EXPECT_EQ(at(9), "line 2");
    EXPECT_EQ(at(10), "line 3");
    EXPECT_EQ(at(11), "");
    EXPECT_EQ(at(12), "line 4");
    EXPECT_EQ(at(22), "line 14");
    EXPECT_NE(at(23).find("Press any key"), std::string::npos);

    start();
    put_messages({message("Bob", "Bob Baker", 0, text)});
    keys({"x"});
    EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
    EXPECT_EQ(at(8), "line 15");
    EXPECT_EQ(at(9), "line 16");
    EXPECT_EQ(at(13), "line 20");
  }
}

TEST_F(ReadTest, ShowsTheWholeTextPageByPage) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(79, static_cast<char>('A' + i % 26)) + "\n";  // 3,200 characters
  text += "the end";
  put_messages({message("Bob", "Bob Baker", 0, text)});
  keys({"x", "x"});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);  // on the third page
  EXPECT_EQ(at(6, 7), "From: Bob on Home Board <Continued>");
  EXPECT_EQ(at(8), std::string(79, 'E'));   // line 31
  EXPECT_EQ(at(17), std::string(79, 'N'));  // line 40
  EXPECT_EQ(at(18), "the end");
  EXPECT_NE(at(19).find("Press any key"), std::string::npos);
  // The last page is not passed, so the message stays in the copy.
  EXPECT_TRUE(tw_test::exists("0.TMP"));  // not yet seen to its end
}

TEST_F(ReadTest, LongLinesAreBrokenIntoRowsThatFitTheScreen) {
  std::string words;
  // w1000 is 5 characters, and each of the 299 later words with its blank is 6: 5 + 1,794 = 1,799.
  for (int i = 0; i < 300; ++i) words += (i ? " w" : "w") + std::to_string(1000 + i);  // 1,799 characters, one line
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> rows;  // the first rows shown
  };
  // "aaaa " plus 70 b is 75 columns; adding the blank and ten c would make 86, past 79, so the row
  // ends at that blank. 200 x with no blank split at 79: 79 + 79 + 42. Colour names and the
  // closing backquote pair take no columns, so 40 + 39 = 79 fit one row. The tab takes 8 columns,
  // leaving 71 for t.
  const Case cases[] = {
      {"at the last blank that fits",
       "aaaa " + std::string(70, 'b') + " " + std::string(10, 'c'),
       {"aaaa " + std::string(70, 'b'), std::string(10, 'c')}},
      {"at the width when there is no blank",
       std::string(200, 'x'),
       {std::string(79, 'x'), std::string(79, 'x'), std::string(42, 'x')}},
      {"colour names take no room",
       "`red`" + std::string(40, 'r') + "`bright blue`" + std::string(39, 'b') + "``",
       {std::string(40, 'r') + std::string(39, 'b')}},
      {"tabs count to their stop", "\t" + std::string(72, 't'), {std::string(71, 't'), "t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    put_messages({message("Bob", "Bob Baker", 0, c.text)});
    EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      std::string row = at(8 + static_cast<int>(i));
      row.erase(0, row.find_first_not_of(' '));  // the tab moved the cursor
      EXPECT_EQ(row, c.rows[i]) << i;
    }
    // A no-key read stops on page one and leaves the copy; removing it keeps that message out of
    // the next case.
    std::remove("0.TMP");
  }

  // 1,799 characters without a line end: 24 rows on two pages, no word cut.
  start();
  put_messages({message("Bob", "Bob Baker", 0, words)});
  // One key passes the first fifteen rows, so the rows read are those of page two.
  keys({"x"});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
  std::string joined;
  // Rows are gathered until an empty row or the prompt, and each must fit within 79 columns.
  for (int r = 8; !at(r).empty() && at(r).find("Press any key") == std::string::npos; ++r) {
    EXPECT_LE(at(r).size(), 79u);
    joined += at(r) + " ";
  }
  EXPECT_NE(od_testing::row(6).find("Continued"), std::string::npos);
  // The rows joined with blanks must be a piece of the original text, which holds only if every
  // break fell on a blank. The last row must end with the last word.
  EXPECT_NE(words.find(joined.substr(0, joined.size() - 1)), std::string::npos);
  EXPECT_EQ(joined.substr(joined.size() - 6), "w1299 ");
}

TEST_F(ReadTest, ColourNamesActAndEverythingElseIsShownAsItIs) {
  // The sender's handle holds backquotes and a format spec. The text mixes a real colour name, an
  // empty backquote pair, printf specs and an unknown backquoted word.
  put_messages({message("%s`red`", "Odd Name", 0, "100% `bright red`sure`` %s %d %n `nocolour`\\n")});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
  // Names are printed as stored, with no colour handling and no formatting.
  EXPECT_EQ(at(6, 7), "From: %s`red` on Home Board");
  EXPECT_EQ(at(8), "100% sure %s %d %n `nocolour`\\n");
  // Column 6 is the s of sure, just after the five columns of "100% ". Column 11 comes after sure
  // and its blank, where the empty pair has brought back the plain attribute.
  EXPECT_EQ(od_testing::screen().at(8, 6).attr, 0x0C);   // "sure" in bright red
  EXPECT_EQ(od_testing::screen().at(8, 11).attr, 0x07);  // then plain again
}

TEST_F(ReadTest, PlainCallerGetsThePlainHeaderOnEveryPage) {
  // start(false) gives a plain caller, whose header has no Continued mark and is repeated word for
  // word on every page.
  start(false);
  put_messages({message("Bob", "Bob Baker", 0, numbered_lines(16, "\n"))});
  keys({"x"});
  EXPECT_THROW((void)messages::read_messages(run.messages), od_testing::ExitCalled);
  const std::string& out = od_testing::caller().output();
  size_t first = out.find("From: Bob on Home Board\r\n\r\nline 1\r\n");
  ASSERT_NE(first, std::string::npos) << ::testing::PrintToString(out);
  size_t again = out.find("From: Bob on Home Board\r\n\r\nline 16\r\n", first + 1);
  EXPECT_NE(again, std::string::npos);
  EXPECT_EQ(out.find("Continued"), std::string::npos);
}

TEST_F(ReadTest, ReplyToALeagueSenderGoesToHisBbsWithoutALookup) {
  // This board is number 2, and the link list knows BBS 3 as Far Board, so a sender from BBS 3 is
  // remote.
  run.config.league.this_bbs_number = 2;
  run.config.league.info.links.push_back(core::LinkEntry{"1:2/3", 3, "Far Board", true, ""});
  plat::make_directory("OUT");
  put_messages({message("Dan", "Dan Dark", 3, "from afar")});
  // x passes the page, Y replies, N declines the quote, Ctrl-Z ends the text and s saves.
  keys({"x", "Y", "N", "thanks\x1a", "s"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_TRUE(shown("Far Board"));
  // The reply is a league record in the outbound file named for BBS 3, addressed to the sender's
  // own handle and name. The typed "thanks" is stored with a CR LF.
  messages::ByteReader in = messages::bytes_reader(tw_test::read_file("OUT/QAX_FC_M.3"));
  messages::LeagueMessage lm;
  ASSERT_EQ(messages::read_league_message(in, &lm), messages::MessageRead::kRecord);
  EXPECT_EQ(lm.recipient_handle, "Dan");
  EXPECT_EQ(lm.recipient_real_name, "Dan Dark");
  EXPECT_EQ(lm.message.sender_handle, "Alice");
  EXPECT_EQ(lm.message.text, "thanks\r\n");
  // No roster was written and none was created, so the reply needed no lookup.
  EXPECT_FALSE(tw_test::exists("PLAYER.DAT"));
}

TEST_F(ReadTest, InALeagueASenderWithBbsNumberZeroIsAnsweredHere) {
  run.config.league.this_bbs_number = 2;
  run.config.league.info.links.push_back(core::LinkEntry{"1:2/3", 3, "Far Board", true, ""});
  plat::make_directory("OUT");
  // Bob has BBS number 0 in the roster. Zero is taken as this board, so the reply goes into his
  // local file 1.MSG and no outbound file is made.
  write_players({{"Alice", "Alice Able", 2}, {"Bob", "Bob Baker", 0}});
  put_messages({message("Bob", "Bob Baker", 0, "written before the league")});
  keys({"x", "Y", "N", "answer\x1a", "s"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_TRUE(shown("Home Board"));
  EXPECT_FALSE(shown("Unknown"));
  EXPECT_FALSE(tw_test::exists("OUT/QAX_FC_M.0"));
  auto to_bob = messages_in("1.MSG");
  ASSERT_EQ(to_bob.size(), 1u);
  EXPECT_EQ(to_bob[0].text, "answer\r\n");
}

TEST_F(ReadTest, ReplyToALocalSenderFindsHimAgainByHandle) {
  // Bob is roster record 1, so his file is 1.MSG. The message gives his handle as BOB, so the
  // lookup ignores case. Ghost has no record.
  write_players({{"Alice", "Alice Able"}, {"Bob", "Bob Baker", 0, 50}, {"Eve", "Eve E"}});
  put_messages({message("BOB", "stale name", 0, "hi"), message("Ghost", "Gone Away", 0, "boo"),
                message("Carl", "Carl C", 0, "last")});
  keys({"x", "Y", "Y", "\x1a", "s",  // Bob: reply quoting "hi", saved as it is
        "x", "Y", "x",               // Ghost: not found, any key
        "x", "N"});                  // Carl: no reply
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_TRUE(shown("The user was not found in the database, unable to respond."));
  auto to_bob = messages_in("1.MSG");
  ASSERT_EQ(to_bob.size(), 1u);
  EXPECT_EQ(to_bob[0].sender_handle, "Alice");
  // Y at the quote question quoted the read text behind a > mark, ended with CR LF.
  EXPECT_EQ(to_bob[0].text, ">hi\r\n");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AMessageSentWhileReadingWaitsInANewFile) {
  // Alice answers her own note: the answer arrives while her file is being read.
  write_players({{"Alice", "Alice Able"}});
  // 0.MSG is read and sent to in the same reading; the answer must not be swept into the copy and
  // dropped.
  put_messages({message("Alice", "Alice Able", 0, "note to self")});
  keys({"x", "Y", "N", "answer\x1a", "s"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  // The answer waits in a new 0.MSG, and the copy is gone since every message in it was read.
  auto waiting = messages_in("0.MSG");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].text, "answer\r\n");
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AnAppendHoldingTheFileIsReadNotLost) {
  put_messages({message("Bob", "Bob Baker", 0, "before")});
  // Another node has the file open for appending when the reader starts.
  std::atomic<bool> holding{false};
  // The writer opens the file for appending before read_messages starts and writes only later, so
  // the reader meets a file still held open.
  std::thread writer([&] {
    int h = core::share_open("0.MSG", core::SH_APPEND | core::SH_CREATE | core::SH_WRONLY);
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string rec = messages::pack_player_message(message("Carl", "Carl C", 0, "racing"));
    core::share_write(h, rec.data(), rec.size());
    core::share_close(h);
  });
  while (!holding) std::this_thread::yield();
  keys({"x", "N", "x", "N"});
  // Both messages are read in one call: the late record is shown, not lost.
  EXPECT_FALSE(messages::read_messages(run.messages));
  writer.join();
  EXPECT_TRUE(shown("before"));
  EXPECT_TRUE(shown("racing"));
  EXPECT_FALSE(tw_test::exists("0.MSG"));
  EXPECT_FALSE(tw_test::exists("0.TMP"));
}

TEST_F(ReadTest, AReadingCopyHeldByAnotherNodeIsLeftAlone) {
  // 0.TMP is planted as a copy that another node is reading, and the test holds it open with
  // share_open.
  put_messages({message("Old", "Old O", 0, "being read elsewhere")}, "0.TMP");
  put_messages({message("New", "New N", 0, "fresh")});
  int other = core::share_open("0.TMP", core::SH_RDWR);
  ASSERT_GE(other, 0);
  // While that handle is open, the reader returns false, shows nothing and leaves both files as
  // they were.
  EXPECT_FALSE(messages::read_messages(run.messages));
  core::share_close(other);
  EXPECT_FALSE(shown("being read elsewhere"));
  EXPECT_FALSE(shown("fresh"));
  EXPECT_EQ(messages_in("0.TMP").size(), 1u);
  EXPECT_EQ(messages_in("0.MSG").size(), 1u);

  // Once it is let go, both are shown, the old first; a scratch file left
  // by a node that died while rewriting the copy is cleared away.
  start();
  // A leftover scratch file must not stop the reading; it is deleted along with the others.
  tw_test::write_file("0.TM$", "half");
  keys({"x", "N", "x", "N"});
  EXPECT_FALSE(messages::read_messages(run.messages));
  const std::string& out = od_testing::caller().output();
  // The old copy's message is shown before the one from 0.MSG.
  EXPECT_LT(out.find("being read elsewhere"), out.find("fresh"));
  EXPECT_NE(out.find("fresh"), std::string::npos);
  for (const char* f : {"0.MSG", "0.TMP", "0.TM$"}) EXPECT_FALSE(tw_test::exists(f)) << f;
}

TEST_F(ReadTest, DamagedLengthsKeepTheMessagesBeforeThem) {
  // Two lengths the reader refuses: 0xFFFF and 60000 both have the top bit set, so they are
  // negative as 16-bit signed values.
  for (uint16_t length : {uint16_t{0xFFFF}, uint16_t{60000}}) {
    SCOPED_TRACE(length);
    start();
    std::string bad = messages::pack_player_message(message("Bad", "Bad B", 0, ""));
    // Bytes 74 and 75 hold the text length, low byte first.
    bad[74] = static_cast<char>(length & 0xFF);
    bad[75] = static_cast<char>(length >> 8);
    put_messages({message("Bob", "Bob Baker", 0, "still here")});
    // The damaged header and 200 stray bytes follow the good record in the waiting file.
    tw_test::write_file("0.MSG", tw_test::read_file("0.MSG") + bad + std::string(200, 'z'));
    keys({"x", "N", "x"});
    EXPECT_FALSE(messages::read_messages(run.messages));
    EXPECT_TRUE(shown("still here"));
    // The earlier record is shown, the damage is reported, and the reading still ends with the
    // copy deleted.
    EXPECT_TRUE(shown("is damaged and was skipped"));
    EXPECT_FALSE(tw_test::exists("0.TMP"));
  }

  // A length past the buffer: what fits is shown and the next record still follows.
  start();
  std::string big = messages::pack_player_message(message("Big", "Big B", 0, ""));
  // A length of 5000 is accepted. Only what fits the buffer is shown, and the rest of the 5000
  // bytes is skipped so Bob's record is still found.
  big[74] = static_cast<char>(5000 & 0xFF);
  big[75] = static_cast<char>(5000 >> 8);
  tw_test::write_file("0.MSG", big + std::string(5000, 'y') +
                                   messages::pack_player_message(message("Bob", "Bob Baker", 0, "next one")));
  // 3,749 characters without line ends make 48 rows at 79 columns, so four page keys pass it
  // before its reply question.
  keys({"x", "x", "x", "x", "N", "x", "N"});  // 3,749 characters: 48 rows on four pages
  EXPECT_FALSE(messages::read_messages(run.messages));
  EXPECT_TRUE(shown("next one"));
}

}  // namespace
}  // namespace messages_test
