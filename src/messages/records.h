// The two message file formats, packed and read field by field.
//
// Player message record (one per message in <record number>.MSG):
//   0   21  sender's handle, NUL-terminated, NUL-padded
//   21  51  sender's real name, NUL-terminated, NUL-padded
//   72   2  sender's BBS number, signed 16-bit little-endian
//   74   2  text length n, signed 16-bit little-endian
//   76   n  text, no terminator
// League message record (OUT/QAX_FC_M.<bbs>, IN/QAX_FC_M.<bbs>):
//   0   21  recipient's handle
//   21  51  recipient's real name
//   72  76+n  a player message record
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace messages {

constexpr size_t kMessageBufferSize = 3750;
constexpr size_t kMaxMessageText = kMessageBufferSize - 1;  // the buffer keeps its NUL
constexpr size_t kMessageHandleWidth = 21;
constexpr size_t kMessageRealNameWidth = 51;
constexpr size_t kPlayerMessageHeaderSize = 76;
constexpr size_t kLeagueAddressSize = 72;

struct PlayerMessage {
  std::string sender_handle;     // at most 20 characters are stored
  std::string sender_real_name;  // at most 50 characters are stored
  int16_t sender_bbs = 0;
  std::string text;  // at most kMaxMessageText characters are stored
  // Set by the readers: the stored text was longer than the buffer (the
  // rest was skipped) or the file ended inside it (the text is what there was).
  bool text_cut = false;
};

struct LeagueMessage {
  std::string recipient_handle;
  std::string recipient_real_name;
  PlayerMessage message;
};

// Whole records, ready to append: fixed fields at their full widths,
// NUL-padded; texts longer than kMaxMessageText are cut to it.
std::string pack_player_message(const PlayerMessage& msg);
std::string pack_league_message(const LeagueMessage& msg);

// A source of bytes: fills up to n bytes, returns how many (0 at the end,
// below 0 on a read error).
using ByteReader = std::function<long(void* buffer, size_t n)>;
// Reads a share_open handle from its current position.
ByteReader handle_reader(int handle);
// Reads a copy of `bytes` from its start (tests and in-memory data).
ByteReader bytes_reader(std::string_view bytes);

enum class MessageRead {
  kRecord,   // *out holds a record (see PlayerMessage::text_cut)
  kEnd,      // the source ended cleanly before a new record
  kDamaged,  // a record header was cut short, a read failed, or the
             // text length was negative; the source's position is then
             // unknown and nothing after it can be trusted: stop reading
};

// Reads the next record. A text length from 0 to kMaxMessageText is read
// as it is; a larger one gives the first kMaxMessageText characters and the
// rest of the record is skipped. Never reads more than the record holds
// and never stores more than kMaxMessageText characters.
MessageRead read_player_message(const ByteReader& in, PlayerMessage* out);
MessageRead read_league_message(const ByteReader& in, LeagueMessage* out);

}  // namespace messages
