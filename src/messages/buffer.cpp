#include <cstring>

#include "core/ids.h"
#include "core/league_file.h"
#include "doorlib/format.h"
#include "messages/messages.h"

namespace messages {

MessageState g_messages;

void reset_message_state() { g_messages = MessageState(); }

size_t message_length() { return strnlen(g_messages.buffer, kMessageBufferSize); }

void clear_message_buffer() { std::memset(g_messages.buffer, 0, kMessageBufferSize); }

void set_message_text(const char* text, size_t length) {
  clear_message_buffer();
  if (!text) return;
  if (length > kMaxMessageText) length = kMaxMessageText;
  std::memcpy(g_messages.buffer, text, length);
}

std::string player_message_path(int16_t record_number) {
  return od::sformat("%s%d.MSG", core::g_run.data_dir.c_str(), record_number);
}

std::string player_message_temp_path(int16_t record_number) {
  return od::sformat("%s%d.TMP", core::g_run.data_dir.c_str(), record_number);
}

std::string outbound_league_message_path(int16_t bbs_number) {
  return od::sformat("%sOUT" DIRSEP "%s_M.%d", core::g_run.data_dir.c_str(), core::kProgramId, bbs_number);
}

std::string player_message_scratch_path(int16_t record_number) {
  return od::sformat("%s%d.TM$", core::g_run.data_dir.c_str(), record_number);
}

int16_t home_bbs(int16_t bbs_number) { return bbs_number == 0 ? core::g_league.this_bbs_number : bbs_number; }

}  // namespace messages
