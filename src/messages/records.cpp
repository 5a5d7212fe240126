/*
 * Packs player and league message records into byte strings and reads them back from any
 * ByteReader. Packing writes each text field at its full width, cut to leave room for at least one
 * NUL, then two 2-byte numbers and the text. Every read goes through read_full, which keeps
 * calling the source until it has n bytes, it ends or it fails. A short chunk from the source
 * therefore never looks like a cut record. A league record is a 72-byte address followed by a
 * player record, so its reader reads the address and hands the rest to read_player_message.
 */
#include "messages/records.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/bytes.h"
#include "core/share.h"

namespace messages {

namespace {

void put_text(std::string* out, const std::string& text, size_t width) {
  // At most width - 1 characters are kept, so the field always ends in a NUL. With width 21, a
  // 30-character handle stores 20 characters and 1 NUL, and a 5-character handle stores 5
  // characters and 16 NULs.
  size_t n = std::min(text.size(), width - 1);
  out->append(text, 0, n);
  out->append(width - n, '\0');
}

void put_i16_le(std::string* out, int16_t v) {
  uint8_t b[2];
  core::put_i16(b, v);
  out->append(reinterpret_cast<const char*>(b), 2);
}

// Reads exactly n bytes unless the source ends or fails first; returns
// the count read, or -1 on a read error.
long read_full(const ByteReader& in, void* buffer, size_t n) {
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < n) {
    long r = in(p + done, n - done);
    if (r < 0) return -1;
    // Only a 0 stops the loop early, so a short total means the source ended.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

// Reads and drops n bytes; false when the source ended or failed first.
bool skip(const ByteReader& in, size_t n) {
  char scratch[512];
  while (n > 0) {
    size_t want = std::min(n, sizeof scratch);
    long r = read_full(in, scratch, want);
    // A short read gives false with the source already moved past what was read.
    if (r < 0 || static_cast<size_t>(r) < want) return false;
    n -= want;
  }
  return true;
}

}  // namespace

MessageRead read_player_message(const ByteReader& in, PlayerMessage* out) {
  uint8_t head[kPlayerMessageHeaderSize];
  long r = read_full(in, head, kPlayerMessageHeaderSize);
  // Zero bytes means a clean end between records. From 1 to 75 bytes means the header was cut.
  if (r == 0) return MessageRead::kEnd;
  if (r < 0 || static_cast<size_t>(r) < kPlayerMessageHeaderSize) return MessageRead::kDamaged;
  *out = PlayerMessage();
  out->sender_handle = core::field_text(reinterpret_cast<const char*>(head), kMessageHandleWidth);
  // The real name starts at 21, right after the 21-byte handle field. Offset 72 is 21 + 51.
  out->sender_real_name = core::field_text(reinterpret_cast<const char*>(head) + 21, kMessageRealNameWidth);
  out->sender_bbs = core::get_i16(head + 72);
  int16_t length = core::get_i16(head + 74);
  if (length < 0) return MessageRead::kDamaged;
  size_t stored = static_cast<size_t>(length);
  // A stored length of 5000 keeps 3749 characters, and the other 1251 are skipped below.
  size_t keep = std::min(stored, kMaxMessageText);
  out->text.assign(keep, '\0');
  r = read_full(in, out->text.data(), keep);
  if (r < 0) return MessageRead::kDamaged;
  // A text cut by the end of the file still counts as a record. The next call then finds the end.
  if (static_cast<size_t>(r) < keep) {
    // The file ended inside the text: keep what there was.
    out->text.resize(static_cast<size_t>(r));
    out->text_cut = true;
    return MessageRead::kRecord;
  }
  if (stored > keep) {
    out->text_cut = true;
    // If the skip fails, the source is already at its end, so the next read gives kEnd.
    skip(in, stored - keep);  // a short rest simply ends the source
  }
  return MessageRead::kRecord;
}

std::string pack_player_message(const PlayerMessage& msg) {
  std::string out;
  size_t n = std::min(msg.text.size(), kMaxMessageText);
  out.reserve(kPlayerMessageHeaderSize + n);
  put_text(&out, msg.sender_handle, kMessageHandleWidth);
  put_text(&out, msg.sender_real_name, kMessageRealNameWidth);
  put_i16_le(&out, msg.sender_bbs);
  // n is at most kMaxMessageText (3749), so it fits int16_t, and the stored length always equals
  // the text appended.
  put_i16_le(&out, static_cast<int16_t>(n));
  out.append(msg.text, 0, n);
  return out;
}

std::string pack_league_message(const LeagueMessage& msg) {
  std::string out;
  put_text(&out, msg.recipient_handle, kMessageHandleWidth);
  put_text(&out, msg.recipient_real_name, kMessageRealNameWidth);
  out += pack_player_message(msg.message);
  return out;
}

ByteReader handle_reader(int handle) {
  return [handle](void* buffer, size_t n) { return core::share_read(handle, buffer, n); };
}

ByteReader bytes_reader(std::string_view bytes) {
  // The bytes are copied, so the reader stays valid after the caller's view is gone. Copies of the
  // reader share one position.
  auto data = std::make_shared<std::string>(bytes);
  auto pos = std::make_shared<size_t>(0);
  return [data, pos](void* buffer, size_t n) -> long {
    // Once pos reaches the end, k is 0, which reports the end of the source.
    size_t k = std::min(n, data->size() - *pos);
    std::memcpy(buffer, data->data() + *pos, k);
    *pos += k;
    return static_cast<long>(k);
  };
}

MessageRead read_league_message(const ByteReader& in, LeagueMessage* out) {
  uint8_t address[kLeagueAddressSize];
  long r = read_full(in, address, kLeagueAddressSize);
  if (r == 0) return MessageRead::kEnd;
  if (r < 0 || static_cast<size_t>(r) < kLeagueAddressSize) return MessageRead::kDamaged;
  *out = LeagueMessage();
  out->recipient_handle = core::field_text(reinterpret_cast<const char*>(address), kMessageHandleWidth);
  out->recipient_real_name = core::field_text(reinterpret_cast<const char*>(address) + 21, kMessageRealNameWidth);
  MessageRead m = read_player_message(in, &out->message);
  // The address promised a message: its absence is damage, not an end.
  return m == MessageRead::kEnd ? MessageRead::kDamaged : m;
}

}  // namespace messages
