// Telnet on a caller's socket: the options the door asks for and how it
// answers the client, the window size reports, and what the channel sends.
#include "doorlib/telnet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "doorlib/channel.h"

namespace {

using namespace od::telnet;

// Builds one three-byte option command: the IAC byte, the verb, then the option.
std::string cmd(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(TelnetOptions, TheDoorAsksForCharacterModeTheWindowSizeAndEightBits) {
  od::TelnetOptions t;
  // Six three-byte commands, 18 bytes in all, which is the count the socket test below expects
  // first on the wire.
  EXPECT_EQ(t.start(), cmd(kWill, kEcho) + cmd(kWill, kSga) + cmd(kWill, kBinary) + cmd(kDo, kSga) + cmd(kDo, kBinary) +
                           cmd(kDo, kNaws));
  // Nothing has been agreed yet, so the door does not treat the line as character mode.
  EXPECT_FALSE(t.character_mode());
}

// What the door answers, from the state each option is in: a request in
// force already gets no answer, so two programs can never start a loop.
TEST(TelnetOptions, EachRequestIsAnsweredOnceByItsState) {
  // One command the door receives and the exact bytes it must send back; an empty answer means it
  // sends nothing.
  struct Step {
    unsigned char verb, option;
    std::string answer;
  };
  struct Case {
    const char* what;
    bool started;  // the door sent its own requests first
    std::vector<Step> steps;
  } cases[] = {
      {"the client agrees to the door's requests: no answers",
       true,
       {{kDo, kEcho, ""}, {kDo, kSga, ""}, {kWill, kSga, ""}, {kWill, kNaws, ""}}},
      {"a BBS negotiated already: the client's repeats get nothing",
       true,
       {{kDo, kEcho, ""}, {kDo, kEcho, ""}, {kWill, kBinary, ""}, {kWill, kBinary, ""}}},
      {"the client asks first", false, {{kDo, kEcho, cmd(kWill, kEcho)}, {kDo, kEcho, ""}}},
      {"options the door does not take are refused, once a request",
       true,
       {{kDo, 24, cmd(kWont, 24)}, {kWill, 24, cmd(kDont, 24)}, {kWill, kEcho, cmd(kDont, kEcho)}}},
      {"refused requests end there", true, {{kDont, kEcho, ""}, {kWont, kNaws, ""}, {kDont, kEcho, ""}}},
      {"an option in force turned off is acknowledged once",
       true,
       {{kDo, kSga, ""}, {kDont, kSga, cmd(kWont, kSga)}, {kDont, kSga, ""}, {kDo, kSga, cmd(kWill, kSga)}}},
      {"denials of what was never on get nothing", false, {{kWont, kBinary, ""}, {kDont, kBinary, ""}}},
  };
  // Each case gets a new TelnetOptions, so no option state carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    od::TelnetOptions t;
    // The bytes start() returns are not needed here; only the state it leaves matters, which is
    // why the client's agreements in the first cases draw no answer.
    if (c.started) t.start();
    for (const Step& s : c.steps)
      EXPECT_EQ(t.receive(s.verb, s.option), s.answer) << int(s.verb) << " " << int(s.option);
  }
}

// Character mode needs the client to take both ECHO and SGA: after ECHO alone it is still off.
// Binary output waits for DO BINARY of its own.
TEST(TelnetOptions, CharacterModeAndBinaryOnceTheClientAgrees) {
  od::TelnetOptions t;
  t.start();
  t.receive(kDo, kEcho);
  EXPECT_FALSE(t.character_mode());
  t.receive(kDo, kSga);
  EXPECT_TRUE(t.character_mode());
  EXPECT_FALSE(t.binary_out());
  t.receive(kDo, kBinary);
  EXPECT_TRUE(t.binary_out());
}

// ---------------------------------------------------------------- the channel

struct SocketPair {
  // The door end goes to the channel under test; the client end plays the remote program.
  int door = -1, client = -1;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    client = sv[1];
  }
  ~SocketPair() {
    close(door);
    close(client);
  }
  void send(const std::string& s) const {
    EXPECT_EQ(write(client, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string received() const {
    char buf[512];
    // MSG_DONTWAIT makes an empty queue return an empty string instead of blocking; at most 512
    // bytes are taken per call.
    ssize_t n = recv(client, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
};

// IAC SB NAWS, then width and height as two bytes each with the high byte zero (so values above
// 255 do not fit), then IAC SE. For example naws(80, 25) carries 0 80 0 25.
std::string naws(int cols, int rows) {
  return std::string{
      static_cast<char>(kIac), static_cast<char>(kSb),  static_cast<char>(kNaws), 0, static_cast<char>(cols), 0,
      static_cast<char>(rows), static_cast<char>(kIac), static_cast<char>(kSe)};
}

TEST(SocketChannel, AnswersTheClientAndSendsCrAloneAsCrNulUntilBinary) {
  SocketPair s;
  od::SocketChannel ch(s.door);
  // The channel sends its option requests as soon as it is made.
  EXPECT_EQ(s.received().size(), 18u);  // the door's requests
  s.send(cmd(kDo, 24) + "k");           // a request the door refuses, and a key
  unsigned char buf[16];
  // The refused request is consumed as negotiation, so only the one key byte comes back from read.
  ASSERT_EQ(ch.read(buf, sizeof buf, 1000, false), 1);
  EXPECT_EQ(buf[0], 'k');
  EXPECT_EQ(s.received(), cmd(kWont, 24));
  ASSERT_TRUE(ch.write("a\rb\r\n"));
  // A CR with no LF after it gets a NUL added; the CR LF pair goes out as it is.
  EXPECT_EQ(s.received(), std::string("a\r\0b\r\n", 6));
  // The read takes the DO BINARY, and after it the channel stops adding the NUL.
  s.send(cmd(kDo, kBinary) + "x");
  ASSERT_EQ(ch.read(buf, sizeof buf, 1000, false), 1);
  ASSERT_TRUE(ch.write("a\rb"));
  EXPECT_EQ(s.received(), "a\rb");
}

TEST(SocketChannel, AChangedWindowSizeIsAResizeTheFirstReportIsNot) {
  SocketPair s;
  od::SocketChannel ch(s.door);
  unsigned char buf[16];
  s.send(naws(80, 25));
  // The report is consumed as negotiation, so the read gives no key bytes. Being the first size
  // known, it does not count as a resize.
  EXPECT_EQ(ch.read(buf, sizeof buf, 100, false), 0);
  EXPECT_FALSE(ch.take_resize());
  s.send(naws(80, 25));  // the same again
  EXPECT_EQ(ch.read(buf, sizeof buf, 100, false), 0);
  EXPECT_FALSE(ch.take_resize());
  s.send(naws(60, 20));
  // A wait ends at once for it, so the door can repaint.
  EXPECT_EQ(ch.read(buf, sizeof buf, 5000, false), 0);
  // take_resize clears the flag it reports, so the second call returns false.
  EXPECT_TRUE(ch.take_resize());
  EXPECT_FALSE(ch.take_resize());
  int rows = 0, cols = 0;
  ASSERT_TRUE(ch.size(&rows, &cols));
  EXPECT_EQ(cols, 60);
  EXPECT_EQ(rows, 20);
}

}  // namespace
