// The caller's telnet socket on Windows: the door library's telnet handling
// (shared with every system) over Winsock.
#include <gtest/gtest.h>
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <string>

#include "doorlib/channel.h"
#include "doorlib/telnet.h"

namespace {

TEST(WindowsSocketChannel, TelnetOverWinsock) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // The port field was left zero by the empty initialiser, so the system picked a free port;
  // getsockname reads it back into a for connect, with len as the buffer size in and the written
  // size out.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  SOCKET caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SOCKET line = accept(listener, nullptr, nullptr);
  closesocket(listener);
  ASSERT_NE(line, INVALID_SOCKET);

  od::SocketChannel channel(static_cast<int>(line));
  // The door's opening requests, as on every system.
  std::string opening = od::TelnetOptions().start();
  char got[64];
  std::string heard;
  // recv may hand over the opening requests in several pieces, so the loop gathers bytes until
  // there are as many as expected.
  while (heard.size() < opening.size()) {
    int n = recv(caller, got, sizeof got, 0);
    ASSERT_GT(n, 0);
    heard.append(got, static_cast<size_t>(n));
  }
  EXPECT_EQ(heard, opening);
  EXPECT_NE(heard.find("\xff\xfd\x1f"), std::string::npos);  // DO NAWS among them

  unsigned char buf[64];
  // With nothing typed, read gives 0 after its 50 ms wait, not -1.
  EXPECT_EQ(channel.read(buf, sizeof buf, 50, true), 0);  // nothing typed yet
  std::string typed(
      "A\xff\xfb\x1f\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"
      "B\xff\xff",
      16);
  // The 16 bytes hold A, WILL NAWS, a NAWS report of width 0x0064 = 100 and height 0x001E = 30,
  // then B and a doubled 0xFF; the explicit length keeps the zero bytes.
  ASSERT_EQ(send(caller, typed.data(), static_cast<int>(typed.size()), 0), 16);
  std::string keys;
  // Only A, B and one 0xFF should reach the door, possibly over several reads.
  while (keys.size() < 3) {
    long n = channel.read(buf, sizeof buf, 2000, true);
    ASSERT_GT(n, 0);
    keys.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  EXPECT_EQ(keys, "AB\xff");
  int rows = 0, cols = 0;
  ASSERT_TRUE(channel.size(&rows, &cols));
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(cols, 100);

  // The channel doubles 0xFF on the way out, so three bytes arrive as four.
  ASSERT_TRUE(channel.write("x\xffy"));
  ASSERT_EQ(recv(caller, got, sizeof got, 0), 4);
  EXPECT_EQ(std::string(got, 4), "x\xff\xffy");

  closesocket(caller);  // the caller hangs up
  // Once the caller has closed, read returns -1 rather than 0.
  EXPECT_EQ(channel.read(buf, sizeof buf, 2000, true), -1);
  closesocket(line);
}

}  // namespace
