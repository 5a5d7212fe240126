// The league messages of a package for this BBS, delivered to the message
// files of their addressees (by handle and real name), when the maker's
// players may have written them.
#include <cstdio>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/bytes.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/journal.h"
#include "league/league.h"
#include "messages/messages.h"

namespace league::detail {

namespace {

constexpr size_t kMaxInboundText = 3750;  // the message buffer holds at most this much

std::string pair_key(const std::string& handle, const std::string& real_name) {
  return core::to_upper(handle) + '\x01' + core::to_upper(real_name);
}

// The whole file; false when it cannot be opened or read.
bool read_whole(const std::string& path, std::string* bytes) {
  int h = core::share_open(path, core::SH_APPEND | core::SH_CREATE | core::SH_RDWR);
  if (h < 0) return false;
  core::share_seek(h, 0, 0);
  bytes->clear();
  char buf[65536];
  long n;
  while ((n = core::share_read(h, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  core::share_close(h);
  return n == 0;
}

// Blanks control characters of a fixed text field in a packed record.
void printable_field(std::string* record, size_t at, size_t width) { make_printable(record->data() + at, width); }

// Who may have written a message in a package: a player of its maker, or
// one still numbered 0 (who joined there before the league file existed).
// Without the duplicate check a player plays on every member under the
// number of the BBS he joined first, so a player of any member may.
bool sender_may_write(Context& ctx, int16_t from_bbs, int16_t maker) {
  if (from_bbs == maker || from_bbs == 0) return true;
  return !ctx.league().check_dupes && from_bbs > 0 && core::find_link_by_number(ctx.league(), from_bbs) != nullptr;
}

// Where the journal says record `index` was being appended: what a run cut
// off left. index -1: no record was.
struct Intent {
  long long index = -1;
  int record = 0;
  plat::FileId file;
  long long offset = 0;
};

Intent last_intent(const Context& ctx) {
  Intent in;
  std::vector<std::string> lines;
  if (ctx.inbound.journal.empty() || !read_journal(ctx.inbound.journal, &lines)) return in;
  for (const std::string& line : lines) {
    std::vector<std::string> f = journal_fields(line);
    if (f.size() != 6 || f[0] != "msg") continue;
    try {
      in.index = std::stoll(f[1]);
      in.record = std::stoi(f[2]);
      in.file.device = std::stoull(f[3]);
      in.file.inode = std::stoull(f[4]);
      in.offset = std::stoll(f[5]);
    } catch (const std::exception&) {
      in.index = -1;
    }
  }
  return in;
}

// True when `message` stands at the intent's offset of the very file it was
// appended to: the message file, or the reading copy a caller's reader
// renamed it to.
bool appended_before(const Intent& in, const std::string& message) {
  for (const std::string& path : {messages::player_message_path(static_cast<int16_t>(in.record)),
                                  messages::player_message_temp_path(static_cast<int16_t>(in.record))}) {
    plat::FileId id;
    if (!plat::file_id(path, &id) || !(id == in.file)) continue;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string there(message.size(), '\0');
    bool read = std::fseek(f, static_cast<long>(in.offset), SEEK_SET) == 0 &&
                std::fread(there.data(), 1, there.size(), f) == there.size();
    std::fclose(f);
    return read && there == message;
  }
  // The file was read and removed since: whether it held the message cannot
  // be known. A message twice is better than none.
  return false;
}

struct IntentWriter {
  Context* ctx;
  long long index;
  int record;
};

bool write_intent(void* context, const plat::FileId& file, long long offset) {
  IntentWriter* w = static_cast<IntentWriter*>(context);
  std::string line = "msg " + std::to_string(w->index) + " " + std::to_string(w->record) + " " +
                     std::to_string(file.device) + " " + std::to_string(file.inode) + " " + std::to_string(offset);
  return append_journal(w->ctx->inbound.journal, line, false);
}

// Appends one message to a player's file, its place in the journal first
// when there is one. False when it could not be stored (reported).
bool store_message(Context& ctx, long long index, int record, const std::string& message) {
  std::string path = messages::player_message_path(static_cast<int16_t>(record));
  IntentWriter w{&ctx, index, record};
  bool journaled = !ctx.inbound.journal.empty();
  if (messages::append_message_record(path, message, journaled ? write_intent : nullptr, &w) == 0) return true;
  core::report_error("ERROR: Couldn't create/open the Player's .MSG file",
                     "`bright red`ERROR: Couldn't create/open the Player's .MSG file\n\r");
  return false;
}

// Delivers the messages of `bytes` (league message records); false when a
// damaged record stopped the delivery. A message that cannot be stored
// stops it too: the package waits, and the messages delivered so far are
// not delivered again.
core::Result<bool> deliver_messages(Context& ctx, const std::string& bytes, const std::string& path) {
  const int16_t maker = ctx.inbound.maker;
  core::Result<std::vector<LivePlayer>> live = scan_players(false);
  if (live.halt) return {false, live.halt};
  std::unordered_map<std::string, int> players;
  for (const LivePlayer& p : live.value) players.emplace(pair_key(p.handle, p.real_name), p.record);

  const Intent cut_off = last_intent(ctx);
  size_t at = 0;
  for (long long index = 0; at < bytes.size(); ++index) {
    const size_t head = messages::kLeagueAddressSize + messages::kPlayerMessageHeaderSize;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    int16_t length = bytes.size() - at >= head ? core::get_i16(r + messages::kLeagueAddressSize + 74) : -1;
    if (length < 0 || static_cast<size_t>(length) > kMaxInboundText || bytes.size() - at - head < size_t(length)) {
      // Where the next record would start cannot be trusted.
      refuse_part(ctx, "the damaged message record in " + path + " and those after it",
                  "where the next record starts cannot be known");
      return {false, core::Halt()};
    }
    std::string message = bytes.substr(at + messages::kLeagueAddressSize, messages::kPlayerMessageHeaderSize + length);
    std::string to_handle = core::field_text(bytes.data() + at, messages::kMessageHandleWidth);
    std::string to_real =
        core::field_text(bytes.data() + at + messages::kMessageHandleWidth, messages::kMessageRealNameWidth);
    at += head + static_cast<size_t>(length);
    if (index < cut_off.index) continue;  // delivered (or passed over) by a run cut off

    int16_t from_bbs = core::get_i16(reinterpret_cast<const uint8_t*>(message.data()) + 72);
    std::string from = shown_text(core::field_text(message.data(), messages::kMessageHandleWidth));
    if (!sender_may_write(ctx, from_bbs, maker)) {
      refuse_part(ctx, "a message from " + from + " of " + bbs_label(ctx, from_bbs), made_by(ctx, maker));
      continue;
    }
    // A player who joined before the league file existed still writes as
    // BBS 0; the message comes from the maker all the same.
    if (from_bbs == 0) core::put_i16(reinterpret_cast<uint8_t*>(message.data()) + 72, maker);
    printable_field(&message, 0, messages::kMessageHandleWidth);
    printable_field(&message, messages::kMessageHandleWidth, messages::kMessageRealNameWidth);

    auto it = players.find(pair_key(to_handle, to_real));
    if (it == players.end()) continue;
    if (index != cut_off.index || !appended_before(cut_off, message)) {
      if (!store_message(ctx, index, it->second, message)) {
        ctx.inbound.merge_stopped = true;
        return {true, core::Halt()};
      }
    }
    od_printf("`cyan`Message for `bright cyan`%s`cyan` received.\n\r", shown_text(to_handle).c_str());
    mark_applied(ctx);
  }
  return {true, core::Halt()};
}

}  // namespace

core::Halt message_delivery(Context& ctx) {
  const int16_t me = ctx.league().this_bbs_number;
  std::string path = in_path(std::string(core::kProgramId) + "_M." + std::to_string(me));
  if (!plat::file_exists(path)) return core::Halt();
  std::string bytes;
  if (!read_whole(path, &bytes)) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_M.<BBS> file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_M.%d file\n\r", core::kProgramId,
                       me);
    return core::Halt();
  }
  core::Result<bool> delivered = deliver_messages(ctx, bytes, path);
  if (delivered.halt) return delivered.halt;
  if (ctx.inbound.merge_stopped) return core::Halt();  // the file stays for the next run
  if (!delivered.value) od_log_write(("ERROR: Damaged message record skipped in " + path).c_str());
  plat::remove_file(path);
  return core::Halt();
}

}  // namespace league::detail
