// Score listings: the view-scores menu, the player listings, the BBS
// listings and the list of competing BBSs.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "core/league_file.h"
#include "core/screens.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

constexpr int kPageRows = 15;       // rows of a listing page
constexpr int kCompetingPage = 24;  // BBS numbers on one page of the competing-BBS list

void rule() {
  od_printf("`dark cyan`");
  od_repeat(od_control.ansi_capable || od_control.avatar_capable ? 196 : '-', 79);
  od_printf("\n\r");
}

void player_page_head(const Context& ctx, int selector, bool first_page) {
  bool ansi = od_control.ansi_capable;
  if (selector == kListAllPlayers) {
    core::show_screen("QAX_4");
    if (first_page) {
      if (!ansi) od_printf("\n\r`bright white`Listing of all Players in this Tournament.\n\r");
    } else {
      od_printf("\n\r");
      if (!ansi) od_printf("`bright white`Listing of all Players in this Tournament.\n\r");
    }
  } else if (selector == kListTop15) {
    core::show_screen("QAX_12");
    if (!ansi) od_printf("\n\r\n\r`Bright white`Inter-BBS Top Player Scores Listing\n\r");
  } else if (selector == ctx.league().this_bbs_number) {
    core::show_screen("QAX_10");
    if (!ansi) od_printf("\n\r\n\r`Bright white`Player Scores Listing for this BBS\n\r");
  } else {
    core::show_screen("QAX_10");
    if (!ansi)
      od_printf("`bright white`Listing of all Players on `bright cyan`%s.\n\r",
                core::BbsName(ctx.league(), static_cast<int16_t>(selector)).c_str());
  }
  od_printf("  `bright white`%-5s %-20s %-10s %-35s\n\r", "Rank", "Player's Handle", "  Wealth", "     BBS Name");
  rule();
}

void bbs_page_head(bool by_average) {
  core::show_screen("QAX_13");
  if (!od_control.ansi_capable) od_printf("\n\r\n\r`Bright white`Participating BBSs Listing\n\r");
  od_printf("  `bright white`%-5s %-35s %-15s %-15s\n\r", "Rank", "BBS Name", "Total Players",
            by_average ? "Average Wealth" : "Total Wealth");
  rule();
}

// A board without a league has no BBSs to list: a cleared screen and one
// line say so, instead of an empty table.
bool no_league(const Context& ctx) {
  if (ctx.league().this_bbs_number != 0) return false;
  od_clr_scr();
  od_printf("\n\r`bright cyan`This tournament is played on this BBS alone: there is no league of BBSs to list.\n\r");
  return true;
}

}  // namespace

core::Halt player_listing(Context& ctx, int selector) {
  // The top 15 need only their own 15 in order, not the whole roster sorted.
  bool top = selector == kListTop15;
  if (core::Halt halt = load_roster(ctx, top ? RosterOrder::kFile : RosterOrder::kWealth)) return halt;
  int rank = 0;
  od_clr_scr();
  player_page_head(ctx, selector, true);
  // A copy: the listing reads records, and nothing it calls may change the order under it.
  const std::vector<RosterEntry> roster = top ? roster_top(ctx.roster, RosterOrder::kWealth, kPageRows) : ctx.roster;
  for (const RosterEntry& e : roster) {
    bool wanted = selector == kListAllPlayers || selector == kListTop15 || e.bbs_number == selector;
    if (!wanted) continue;
    core::Result<PlayerRecord> listed = listed_record(ctx, e);
    if (listed.halt) return listed.halt;
    const PlayerRecord& rec = listed.value;

    std::string bbs = core::BbsName(ctx.league(), rec.bbs_number);
    od_printf("  `bright white`%3d   `cyan`%-20s `bright blue`$`cyan`%10lu   `bright blue`%-35.35s\n\r", rank + 1,
              rec.handle, static_cast<unsigned long>(rec.wealth), bbs.c_str());
    ++rank;
    if (rank % kPageRows == 0) {
      core::press_any_key();
      od_clr_scr();
      if (selector == kListTop15) return core::Halt();
      player_page_head(ctx, selector, false);
    }
  }
  return core::Halt();
}

void build_bbs_list(Context& ctx, bool by_average) {
  std::vector<BbsListEntry>& list = ctx.bbs_list;
  list.clear();
  const std::vector<core::LinkEntry>& links = ctx.league().info.links;
  if (links.empty()) return;

  struct Sum {
    uint32_t wealth = 0;
    uint32_t players = 0;
  };
  std::unordered_map<int16_t, Sum> sums;
  for (const core::LinkEntry& l : links) sums[l.bbs_number];
  for (const RosterEntry& e : ctx.roster) {
    auto it = sums.find(e.bbs_number);
    if (it == sums.end()) continue;  // a BBS outside the link table counts nowhere
    it->second.wealth += e.wealth;
    it->second.players += 1;
  }

  try {
    list.reserve(links.size());
  } catch (const std::bad_alloc&) {
    od_printf("`RED`Insufficient memory available to Sort BBS Listing.\n\r");
    od_get_key(true);
    return;
  }
  for (const core::LinkEntry& l : links) {
    const Sum& s = sums[l.bbs_number];
    BbsListEntry b;
    b.bbs_number = l.bbs_number;
    b.player_count = s.players;
    b.value = s.wealth;
    if (by_average) b.value = s.players ? s.wealth / s.players : 0;
    // In front of the first entry whose value is not greater: of equal values
    // the BBS listed later in the league file comes first.
    size_t at = 0;
    while (at < list.size() && list[at].value > b.value) ++at;
    list.insert(list.begin() + static_cast<long>(at), b);
  }
}

core::Halt bbs_listing(Context& ctx, bool by_average) {
  // Only sums are taken: the order does not matter.
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return halt;
  if (no_league(ctx)) return core::Halt();
  build_bbs_list(ctx, by_average);
  od_clr_scr();
  bbs_page_head(by_average);
  int rank = 0;
  for (const BbsListEntry& b : ctx.bbs_list) {
    ++rank;
    std::string name = core::BbsName(ctx.league(), b.bbs_number);
    od_printf("  `bright white`%3d   `cyan`%-35s %10ld        `bright blue`$`cyan`%10lu\n\r", rank, name.c_str(),
              static_cast<long>(b.player_count), static_cast<unsigned long>(b.value));
    if (rank % kPageRows == 0) {
      core::press_any_key();
      od_clr_scr();
      bbs_page_head(by_average);
    }
  }
  return core::Halt();
}

void competing_bbs_list(const Context& ctx) {
  if (no_league(ctx)) return;
  od_clr_scr();
  core::show_screen("QAX_3");
  const std::vector<core::LinkEntry>& links = ctx.league().info.links;
  int n = static_cast<int>(links.size());
  for (int i = 1; i <= n; ++i) {
    std::string bbs = core::BbsName(ctx.league(), links[static_cast<size_t>(i - 1)].bbs_number);
    const char* name = bbs.c_str();
    bool right = i % 2 == 0;
    if (right)
      od_printf("`bright cyan`%3d`cyan`) - `bright white`%-25.25s\n\r", i, name);
    else
      od_printf("   `bright cyan`%3d`cyan`) - `bright white`%-25.25s  ", i, name);
    // The page ends after the line whose right-hand place is, or would be, number 24, 48, ...
    bool line_done = right || i == n;
    int right_number = right ? i : i + 1;
    if (line_done && right_number % kCompetingPage == 0) {
      core::press_any_key();
      od_clr_scr();
      core::show_screen("QAX_3");
    }
  }
  od_printf("\n\r");
}

namespace {

// The press-any-key line after a listing, unless it halted.
core::Halt then_key(core::Halt halt) {
  if (!halt) core::press_any_key();
  return halt;
}

void scores_menu_text() {
  od_clr_scr();
  core::show_screen("QAX_6");
  if (od_control.ansi_capable) od_printf("\n\r");
  od_printf("          `bright cyan`1`bright blue`) All player scores for this tournament\r\n");
  od_printf("          `bright cyan`2`bright blue`) Player scores on this BBS\r\n");
  od_printf("          `bright cyan`3`bright blue`) Top 15 players on all BBS's for this tournament\r\n");
  od_printf("          `bright cyan`4`bright blue`) Average BBSs scores for this tournament\r\n");
  od_printf("          `bright cyan`5`bright blue`) Total BBSs scores for this tournament\r\n");
  od_printf("          `bright cyan`6`bright blue`) Scores for all players on a BBS\n\r\n\r");
  od_printf("          `bright cyan`L`bright blue`)ast tournaments top 15 BBSs and top 15 players\r\n");
  od_printf("\n\r          `bright red`Q`bright blue`)uit to main menu\r\n");
  od_printf("\r\n          `Bright Yellow`Which [`bright white`Q`bright yellow`]: ``");
}

// Choice 6: the competing BBSs, then the players of the one picked by its number.
core::Halt scores_of_one_bbs(Context& ctx) {
  competing_bbs_list(ctx);
  if (ctx.league().this_bbs_number == 0) {
    core::press_any_key();
    return core::Halt();
  }
  od_printf("`cyan`Enter the BBS number you wish to see scores for: `bright cyan`");
  char typed[6] = {};
  od_input_str(typed, 5, '0', '9');
  int n = std::atoi(typed);
  // Nothing typed, 0, or a number no BBS carries in the list: back to the menu.
  if (n < 1 || n > static_cast<int>(ctx.league().info.links.size())) return core::Halt();
  return then_key(player_listing(ctx, ctx.league().info.links[static_cast<size_t>(n - 1)].bbs_number));
}

void last_tournament() {
  od_clr_scr();
  if (!core::show_screen("LST15BBS"))
    od_printf("`Bright cyan`\n\r\n\rThere is no record of the top BBSs for the previous tournament.\n\r\n\r");
  core::press_any_key();
  od_clr_scr();
  if (!core::show_screen("LST15PLY"))
    od_printf("`bright cyan`\n\r\n\rThere is no record of the top players for the previous tournament.\n\r\n\r");
  core::press_any_key();
}

}  // namespace

core::Halt view_scores_menu(Context& ctx) {
  for (;;) {
    scores_menu_text();
    core::Halt halt;
    switch (od_get_answer("123456QL\r")) {
      case '1':
        halt = then_key(player_listing(ctx, kListAllPlayers));
        break;
      case '2':
        halt = then_key(player_listing(ctx, ctx.league().this_bbs_number));
        break;
      case '3':
        halt = then_key(player_listing(ctx, kListTop15));
        break;
      case '4':
        halt = then_key(bbs_listing(ctx, true));
        break;
      case '5':
        halt = then_key(bbs_listing(ctx, false));
        break;
      case '6':
        halt = scores_of_one_bbs(ctx);
        break;
      case 'L':
        last_tournament();
        break;
      default:
        return core::Halt();
    }
    if (halt) return halt;
  }
}

}  // namespace players
