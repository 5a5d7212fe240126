// CHECK at the edge: the facts gathered from the disk, only ever read, and
// the report printed as plain lines.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "core/ids.h"
#include "core/text.h"
#include "door/check.h"
#include "league/inbound_names.h"
#include "league/signature.h"
#include "platform/platform.h"
#include "players/players.h"

namespace door::check {

namespace {

#ifdef _WIN32
// is_program skips these names, together with the key file, when the data folder itself is listed
// for unwritable entries.
const char* const kPrograms[] = {"QAX_FC.EXE", "PKZIP.EXE", "PKUNZIP.EXE", "ARTLIB.EXE", "LEAGUEKEY.EXE"};
#else
const char* const kPrograms[] = {"QAX_FC", "PKZIP.EXE", "PKUNZIP.EXE", "ARTLIB", "LEAGUEKEY"};
#endif

bool read_text(const std::string& path, std::string* text) {
  // Only regular files are read, and a missing or unopenable file returns false with text
  // untouched.
  if (!plat::is_regular_file(path)) return false;
  // Binary mode keeps the bytes as they are, including the CRs that the checkers strip themselves.
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  *text = ss.str();
  return true;
}

Folder folder(const std::string& role, const std::string& path, bool optional = false) {
  Folder f;
  f.role = role;
  f.path = path;
  f.optional = optional;
  f.exists = plat::file_exists(path);
  f.is_folder = plat::is_directory(path);
  // Write and read access are tested only for a directory, so a plain file standing in for a
  // folder shows neither.
  f.writable = f.is_folder && plat::may_write(path);
  f.readable = f.is_folder && plat::may_read(path);
  return f;
}

// A superuser's CHECK in another user's folder looks as that user: what it
// finds is what the door, run by the BBS, would find. (Taking the owner's
// identity changes nothing on the disk.)
void settle_identity(FolderFacts* facts, Report& report) {
  plat::Owner owner;
  // "." is the data folder, the current directory.
  bool known = plat::entry_owner(".", &owner);
  facts->owner = known ? plat::user_name(owner.user) : std::string("(unknown)");
  if (known && plat::running_as_superuser() && owner.user != plat::effective_user()) {
    std::string why;
    if (plat::become_owner(owner, &why))
      facts->checked_as_owner = true;
    else
      report.error("cannot check as " + facts->owner + ", the owner of the data folder: " + why);
  }
  // This is read after any change of identity, so it names the user the rest of the check runs as.
  facts->run_user = plat::user_name(plat::effective_user());
}

bool is_program(const std::string& name) {
  for (const char* p : kPrograms)
    if (name == p) return true;
  return name == league::sign::kKeyFileName;
}

// Entries of the data folder and its own folders that this user cannot write.
std::vector<Entry> unwritable_entries() {
  std::vector<Entry> out;
  // The empty string stands for the data folder itself, which is listed as "."; subfolders that do
  // not exist are skipped.
  for (const char* sub : {"", "IN", "OUT", "OUTBOUND", "WEB"}) {
    std::string dir = *sub ? core::data_path(sub) : std::string(".");
    if (*sub && !plat::is_directory(dir)) continue;
    std::vector<std::string> names = plat::list_directory(dir);
    // Sorting keeps the report in the same order from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // Programs and the key file are skipped only in the top folder.
      if (!*sub && is_program(name)) continue;
      std::string path = dir + DIRSEP + name;
      if (plat::may_write(path)) continue;
      plat::Owner o;
      std::string owner = plat::entry_owner(path, &o) ? plat::user_name(o.user) : std::string("?");
      out.push_back({*sub ? std::string(sub) + DIRSEP + name : name, owner, false});
    }
  }
  return out;
}

std::string with_separator(std::string dir) {
  if (!dir.empty() && dir.back() != DIRSEP_CHAR) dir += DIRSEP;
  return dir;
}

void fill_folder_facts(FolderFacts& f, const ConfigFile& cfg, bool league) {
  f.path = plat::current_directory();
  f.folders.push_back(folder("the data folder", f.path));
  for (const char* sub : {"IN", "OUT", "OUTBOUND"})
    f.folders.push_back(folder("the folder", core::data_path(sub), true));
  // IN/REFUSED and WEB are listed only when they exist, unlike the three optional folders above.
  for (const char* sub : {"IN" DIRSEP "REFUSED", "WEB"})
    if (plat::file_exists(core::data_path(sub))) f.folders.push_back(folder("the folder", core::data_path(sub)));
  if (league) {
    const core::Settings& s = cfg.settings;
    f.folders.push_back(folder("NetMailDir", s.netmail_dir));
    if (!s.inbound_dir.empty()) f.folders.push_back(folder("InboundDir", s.inbound_dir));
    if (!s.bso_outbound.empty())
      f.folders.push_back(folder("BsoOutbound", s.bso_outbound.substr(0, s.bso_outbound.find(' '))));
    // Both archivers must be found.
    f.archivers = !plat::find_program("PKZIP.EXE").empty() && !plat::find_program("PKUNZIP.EXE").empty();
  }
  f.unwritable = unwritable_entries();
}

KeyFacts key_facts() {
  KeyFacts k;
  std::string path = core::data_path(league::sign::kKeyFileName);
  k.exists = plat::file_exists(path);
  // With no key file, every other fact stays empty.
  if (!k.exists) return k;
  k.exposure = league::sign::key_file_exposure(path);
  league::sign::SecretKey key;
  std::string why;
  // The public key is turned into the same text form as a LinkKey value, so check_keys can compare
  // the two.
  if (league::sign::read_key_file(path, &key, &why))
    k.public_key = league::sign::key_text(key.public_key);
  else
    k.unreadable = why;
  return k;
}

std::vector<OnlineNode> online_nodes() {
  std::vector<OnlineNode> out;
  for (const std::string& name : plat::list_directory(core::kDataDir)) {
    if (name.size() <= 7 || !core::iequals(name.substr(0, 7), "ONLINE.")) continue;
    std::string digits = name.substr(7);
    // Names are "ONLINE." plus one to five digits, so "ONLINE.12" is node 12; the five-digit limit
    // keeps stoi in range.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    OnlineNode o;
    o.node = std::stoi(digits);
    std::string path = core::data_path(name);
    plat::OpenError err;
    int h = plat::open_shared(path, plat::kRead, plat::Share::kExclusive, &err);
    // An exclusive open refused with access denied is taken to mean another process holds the
    // file.
    o.held = h < 0 && err == plat::OpenError::kAccessDenied;
    if (h >= 0) plat::close_handle(h);
    std::string bytes;
    read_text(path, &bytes);
    // Padding to 36 bytes gives a short or unreadable file empty fields, which become "Unknown".
    // The handle is the first 21 bytes, and the real name the next 15.
    bytes.resize(36, '\0');
    o.handle = core::field_text(bytes.data(), 21);
    o.real_name = core::field_text(bytes.data() + 21, 15);
    if (o.handle.empty()) o.handle = "Unknown";
    out.push_back(o);
  }
  std::sort(out.begin(), out.end(), [](const OnlineNode& a, const OnlineNode& b) { return a.node < b.node; });
  return out;
}

Waiting waiting_in(const std::string& label, const std::string& dir) {
  Waiting w{label, {}};
  for (const std::string& name : plat::list_directory(dir))
    if (plat::is_regular_file(with_separator(dir) + name)) w.names.push_back(name);
  std::sort(w.names.begin(), w.names.end());
  return w;
}

StateFacts state_facts(const ConfigFile& cfg, bool league) {
  StateFacts s;
  std::string bytes;
  if (read_text(players::current_day_path(), &bytes) && bytes.size() >= 2) {
    s.day_known = true;
    // The day is a little-endian 16-bit value: bytes 0x2A 0x01 give 298.
    s.day = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
  }
  std::string date;
  if (read_text(players::date_file_path(), &date)) {
    std::istringstream in(date);
    in >> s.last_date;
  }
  s.today = players::today_date_text();
  long long length = plat::file_length(players::record_file_path(players::RecordFile::kPlayer));
  // Integer division ignores a partial record at the end of the file.
  s.players = length > 0 ? static_cast<int>(length / static_cast<long long>(players::kPlayerRecordSize)) : 0;
  s.online = online_nodes();
  s.waiting.push_back(waiting_in("OUT", core::data_path("OUT")));
  s.waiting.push_back(waiting_in("OUTBOUND", core::data_path("OUTBOUND")));
  s.waiting.push_back(waiting_in("IN/REFUSED", core::data_path("IN" DIRSEP "REFUSED")));
  if (league) {
    // An empty InboundDir means the data folder; only names chosen by select_inbound_archives for
    // this game code and League ID are kept.
    std::string dir = cfg.settings.inbound_dir.empty() ? std::string(core::kDataDir) : cfg.settings.inbound_dir;
    Waiting all = waiting_in("InboundDir", dir);
    all.names = league::select_inbound_archives(all.names, core::kGameCode, cfg.settings.league_id, {});
    s.waiting.push_back(all);
  }
  return s;
}

// The league settings of QAX_FC.CFG that only a league uses.
void check_league_settings(const ConfigFile& cfg, const std::string& folder_path, Report& report) {
  const core::Settings& s = cfg.settings;
  if (s.netmail_dir.size() > 80) report.error("NetMailDir is longer than 80 characters: league mail cannot be sent");
  if (s.inbound_dir.empty())
    report.note("QAX_FC.CFG has no InboundDir: the door looks for league archives in the data folder itself");
  // The netmail subject holds the archive's absolute path: at most 71 characters.
  size_t subject = folder_path.size() + std::string(DIRSEP "OUTBOUND" DIRSEP "FC015235.001").size();
  if (s.bso_outbound.empty() && subject > 71)
    report.error("the data folder's path " + folder_path + " is longer than 49 characters: the netmail subject " +
                 "cannot hold the archives' paths (move the folder, or use BsoOutbound)");
}

}  // namespace

int run_check(const std::string& command_line) {
  (void)command_line;
  Report report;
  std::printf("%s CHECK (%s) of %s\n", core::kProgramId, core::kProgramName, plat::current_directory().c_str());
  // The identity first: everything after is read as the door's user would read it.
  FolderFacts facts;
  settle_identity(&facts, report);
  report.state("Data folder: " + plat::current_directory() + ", owned by " + facts.owner + "; this check runs as " +
               facts.run_user);
  std::string cfg_text, cfg_path = core::data_path("QAX_FC.CFG");
  ConfigFile cfg;
  if (read_text(cfg_path, &cfg_text)) {
    cfg = check_config(&cfg_text, report);
  } else if (plat::file_exists(cfg_path)) {
    // An unreadable file leaves the door on its safe defaults, so only max_games is set here
    // instead of running check_config.
    cfg.settings.max_games = core::kSafeMaxGames;
    report.error("QAX_FC.CFG cannot be read by " + facts.run_user +
                 ": the door runs without it (MaxGames 5, Length 0)");
  } else {
    // A null text makes check_config judge a missing file.
    cfg = check_config(nullptr, report);
  }
  League league;
  std::string league_text, league_path = core::data_path("INTERBBS.CFG");
  // league.present becomes true only through check_league, so an unreadable or absent INTERBBS.CFG
  // is handled as a local game from here on.
  if (read_text(league_path, &league_text)) {
    league = check_league(league_text, cfg.settings, key_facts(), report);
    check_league_settings(cfg, plat::current_directory(), report);
  } else if (plat::file_exists(league_path)) {
    report.error("INTERBBS.CFG cannot be read by " + facts.run_user + ": the door plays a local game");
  } else {
    report.note("no INTERBBS.CFG: a local tournament (copy INTERBBS.CFG.SAMPLE to join a league)");
  }
  if (!cfg.bbs_dir.empty() && !plat::is_directory(cfg.bbs_dir))
    report.note("BBSDir " + cfg.bbs_dir + " does not exist: door runs need -D with the drop file");
  fill_folder_facts(facts, cfg, league.present);
  check_folders(facts, league.present, report);
  describe_state(state_facts(cfg, league.present), cfg.settings, league, report);
  std::fputs(report.text().c_str(), stdout);
  std::fflush(stdout);
  // The exit status is 1 when any error was reported, otherwise 0.
  return report.errors() ? 1 : 0;
}

}  // namespace door::check
