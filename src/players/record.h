// The 253-byte player record, packed and unpacked field by field
// (little-endian, NUL-padded texts, no padding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

namespace players {

constexpr size_t kPlayerRecordSize = 253;
constexpr int kColumns = 8;
constexpr int kColumnCells = 17;
constexpr int kFreeCells = 4;
constexpr int kHomeCells = 4;

struct PlayerRecord {
  char handle[21] = {};  // at most 20 characters; "Deleted" marks a deleted record
  char real_name[51] = {};
  int16_t bbs_number = 0;
  int16_t last_day = 0;  // tournament day of the last visit
  uint32_t wealth = 0;
  int16_t record_number = 0;                     // position in PLAYER.DAT, from 0
  uint8_t columns[kColumns][kColumnCells] = {};  // cell 0 is the bottom card
  uint8_t free_cells[kFreeCells] = {};           // A S D F
  uint8_t home_cells[kHomeCells] = {};           // Z X C V, the top card of each pile
  int16_t win_count = 0;
  int16_t game_count = 0;
  int16_t games_today = 0;
  uint8_t saved_game = 0;     // 1 while the board holds a game
  uint8_t reserved[20] = {};  // kept as read
};

// Field offsets within the packed record.
namespace player_offset {
constexpr size_t kHandle = 0, kRealName = 21, kBbsNumber = 72, kLastDay = 74, kWealth = 76, kRecordNumber = 80,
                 kColumns = 82, kFreeCells = 218, kHomeCells = 222, kWinCount = 226, kGameCount = 228,
                 kGamesToday = 230, kSavedGame = 232, kReserved = 233;
}

void pack_player(const PlayerRecord& rec, uint8_t out[kPlayerRecordSize]);
void unpack_player(const uint8_t in[kPlayerRecordSize], PlayerRecord* rec);

}  // namespace players
