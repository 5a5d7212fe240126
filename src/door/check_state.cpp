// CHECK: the folders, the data folder's ownership, and the door's state.
#include "core/league_file.h"
#include "door/check.h"

namespace door::check {

// Only lines at the error level count; notes and other lines leave the count unchanged, so a
// report of notes alone counts 0.
int Report::errors() const {
  int n = 0;
  for (const Line& l : lines_)
    if (l.level == Level::kError) ++n;
  return n;
}

// Each line gets a prefix by its level: "ERROR: " for errors, "note: " for notes and none for any
// other level. The summary comes from errors(): 0 gives the nothing-wrong line, 1 gives "CHECK
// found 1 problem." and 3 gives "CHECK found 3 problems."
std::string Report::text() const {
  std::string t;
  for (const Line& l : lines_) {
    t += l.level == Level::kError ? "ERROR: " : l.level == Level::kNote ? "note: " : "";
    t += l.text + "\n";
  }
  int n = errors();
  t += n == 0 ? std::string("CHECK found nothing wrong.\n")
              : "CHECK found " + std::to_string(n) + (n == 1 ? " problem.\n" : " problems.\n");
  return t;
}

namespace {

// At most this many names of one list, then how many more.
std::string some_names(const std::vector<std::string>& names, size_t most = 8) {
  std::string t;
  // With 10 names and most 8, the first eight are joined by commas and the next step adds " and 2
  // more"; 8 names or fewer are all listed with no tail.
  for (size_t i = 0; i < names.size() && i < most; ++i) t += (i ? ", " : "") + names[i];
  if (names.size() > most) t += " and " + std::to_string(names.size() - most) + " more";
  return t;
}

// At most one message per folder, and the first matching case wins: missing (a note when the
// folder is optional, an error otherwise), then not a folder, then not readable or not writable.
void check_folder(const Folder& f, const std::string& user, Report& report) {
  std::string what = f.role + " " + f.path;
  if (!f.exists) {
    if (f.optional)
      report.note(what + " does not exist yet: the next run of the door makes it");
    else
      report.error(what + " does not exist");
  } else if (!f.is_folder) {
    report.error(what + " is no folder");
  } else if (!f.writable || !f.readable) {
    // When the folder is neither readable nor writable, the message says "read", since readability
    // is tested first.
    report.error(what + " cannot be " + (f.readable ? "written" : "read") + " by " + user +
                 ", who runs this check: give it to the user the BBS runs doors as");
  }
}

}  // namespace

void check_folders(const FolderFacts& facts, bool league, Report& report) {
  // As root, the facts were gathered as the data folder's owner, so a note says so in place of the
  // ownership note. Otherwise a mismatch between owner and run user is only a note, while files
  // the run user cannot write become an error below.
  if (facts.checked_as_owner)
    report.note("run as root: checked as " + facts.owner + ", the owner of the data folder, as the door would run");
  else if (facts.owner != facts.run_user)
    report.note("the data folder belongs to " + facts.owner + ", not to " + facts.run_user +
                ": run the door and its nightly jobs as the user the BBS runs doors as");
  for (const Folder& f : facts.folders) check_folder(f, facts.run_user, report);
  // All unwritable entries make one error. Each is shown with its owner, and at most eight are
  // named before the count of the rest.
  if (!facts.unwritable.empty()) {
    std::vector<std::string> names;
    for (const Entry& e : facts.unwritable) names.push_back(e.name + " (" + e.owner + ")");
    report.error("the door cannot write " + some_names(names) + " in the data folder as " + facts.run_user +
                 ": chown them to " + facts.owner + " (a run as root leaves such files)");
  }
  // The archivers are required only when a league is configured; without a league, their absence
  // is not reported.
  if (league && !facts.archivers)
    report.error("PKZIP.EXE or PKUNZIP.EXE cannot be found beside QAX_FC or on PATH: the league steps wait");
}

namespace {

std::string member_list(const std::vector<const Member*>& members) {
  std::string t;
  // The addresses are joined by ", ", and the first has no leading separator.
  for (const Member* m : members) t += (t.empty() ? "" : ", ") + m->address;
  return t;
}

void describe_online(const StateFacts& facts, Report& report) {
  if (facts.online.empty()) {
    report.state("Online: nobody");
    return;
  }
  for (const OnlineNode& o : facts.online) {
    // An entry not held by a running door is reported as left over from one that did not end
    // cleanly.
    report.state(
        "Online: node " + std::to_string(o.node) + ": " + o.handle +
        (o.real_name.empty() ? std::string() : " (" + o.real_name + ")") +
        (o.held ? std::string() : " - left behind by a door that did not end cleanly; the next door removes it"));
  }
}

void describe_waiting(const StateFacts& facts, Report& report) {
  for (const Waiting& w : facts.waiting) {
    if (w.names.empty()) {
      report.state(w.folder + ": nothing waits");
      continue;
    }
    // Each folder gets one line. For example, three names give "3 files wait:" followed by the
    // names, and an empty list gives "nothing waits".
    report.state(w.folder + ": " + std::to_string(w.names.size()) + (w.names.size() == 1 ? " file" : " files") +
                 " wait: " + some_names(w.names));
  }
}

// What the next daily maintenance does, step by step, as it would run now.
void describe_maintenance(const StateFacts& facts, const core::Settings& settings, const League& league,
                          Report& report) {
  // Maintenance counts as due whenever the stored date differs from today's; on the same day, only
  // MAINTAIN would run it.
  bool due = facts.last_date != facts.today;
  report.state(facts.last_date.empty() ? std::string("Last daily maintenance: never (no QAX_FC_D.DAT)")
                                       : "Last daily maintenance: " + facts.last_date +
                                             (due ? "" : " (today: the next door run does none)"));
  std::string when = due ? "The next door run (or ROUTE, BULLETINS, INBOUND, OUTBOUND, RESET) runs the daily "
                           "maintenance first; so does MAINTAIN at any time. It would:"
                         : "MAINTAIN would run it again now (it advances the day every time). It would:";
  report.state(when);
  bool in_league = league.present;
  if (in_league) {
    size_t inbound = 0;
    // The count comes from the waiting entry named InboundDir; without one, it stays 0.
    for (const Waiting& w : facts.waiting)
      if (w.folder == "InboundDir") inbound = w.names.size();
    report.state("  take in " + std::to_string(inbound) + " league archive" + (inbound == 1 ? "" : "s") +
                 " waiting in InboundDir");
  }
  // The day is kept as int16_t, so the next day is computed in that width: day 30 gives 31.
  int16_t next = static_cast<int16_t>(facts.day + 1);
  report.state("  advance the day from " + std::to_string(facts.day) + " to " + std::to_string(next));
  // A package is described only for a BBS with a nonzero own number in a present league. The
  // transport shown depends on whether BsoOutbound is set.
  if (in_league && league.own_number != 0) {
    std::vector<const Member*> to = league.destinations();
    report.state("  send this BBS's players in a package to " + (to.empty() ? std::string("nobody") : member_list(to)) +
                 (settings.bso_outbound.empty() ? " (netmail in NetMailDir)" : " (flow files in BsoOutbound)"));
  }
  // Length 30 with day 30 gives a next day of 31, past the length, so the tournament would end and
  // its players would be deleted. Day 29 gives 30, which is not past it. With Length 0, it never
  // ends.
  if (settings.length != 0 && next > settings.length) {
    report.state("  end the tournament (day " + std::to_string(next) + " passes Length " +
                 std::to_string(settings.length) + "): write the LST15 standings, then delete the " +
                 std::to_string(facts.players) + " players and their messages");
  } else {
    report.state("  not end the tournament" + (settings.length == 0
                                                   ? std::string(" (Length 0: it never ends on its own)")
                                                   : " (it ends after day " + std::to_string(settings.length) + ")"));
  }
}

}  // namespace

void describe_state(const StateFacts& facts, const core::Settings& settings, const League& league, Report& report) {
  // Without a CURRENT.DAY, the day shows as 0.
  std::string day = facts.day_known ? "day " + std::to_string(facts.day) : std::string("day 0 (no CURRENT.DAY yet)");
  std::string length = settings.length == 0 ? std::string("no end of its own (Length 0)")
                                            : "Length " + std::to_string(settings.length) + " days";
  // MaxGames counts extra games: 2 lets a caller play 3 a day, and any negative value means no
  // limit.
  std::string games = settings.max_games < 0 ? std::string("no limit") : std::to_string(settings.max_games + 1);
  report.state("Tournament: " + day + ", " + length + ", " + std::to_string(facts.players) + " players; MaxGames " +
               std::to_string(settings.max_games) + " lets a caller play " + games + " games a day");
  // The state lines follow a fixed order: tournament summary, who is online, waiting files, then
  // the next maintenance.
  describe_online(facts, report);
  describe_waiting(facts, report);
  describe_maintenance(facts, settings, league, report);
}

}  // namespace door::check
