/*
 * Keeps a player's message text in the Context's fixed buffer and names the data files that hold
 * player and league messages; set_message_text zeroes the buffer before copying, so message_length
 * finds the text's end without scanning past the buffer.
 */
#include <cstring>

#include "core/ids.h"
#include "core/league_file.h"
#include "doorlib/format.h"
#include "messages/messages.h"

namespace messages {

size_t message_length(const Context& ctx) { return strnlen(ctx.buffer, kMessageBufferSize); }

void clear_message_buffer(Context& ctx) { std::memset(ctx.buffer, 0, kMessageBufferSize); }

void set_message_text(Context& ctx, const char* text, size_t length) {
  clear_message_buffer(ctx);
  if (!text) return;
  // The text is cut to kMaxMessageText bytes; since the buffer was cleared just before, every byte
  // after the copied text stays zero.
  if (length > kMaxMessageText) length = kMaxMessageText;
  std::memcpy(ctx.buffer, text, length);
}

std::string player_message_path(int16_t record_number) {
  return od::sformat("%s%d.MSG", core::kDataDir, record_number);
}

std::string player_message_temp_path(int16_t record_number) {
  return od::sformat("%s%d.TMP", core::kDataDir, record_number);
}

std::string outbound_league_message_path(int16_t bbs_number) {
  return od::sformat("%sOUT" DIRSEP "%s_M.%d", core::kDataDir, core::kProgramId, bbs_number);
}

std::string player_message_scratch_path(int16_t record_number) {
  return od::sformat("%s%d.TM$", core::kDataDir, record_number);
}

// Number 0 stands for this BBS: home_bbs(league, 0) gives league.this_bbs_number, and any other
// number comes back unchanged.
int16_t home_bbs(const core::LeagueState& league, int16_t bbs_number) {
  return bbs_number == 0 ? league.this_bbs_number : bbs_number;
}

}  // namespace messages
