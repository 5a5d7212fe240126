/*
 * Builds a three-BBS league on disk for tests, runs the real program in it and checks what each
 * member holds afterwards. make_league writes each member's folders, settings, player file and OUT
 * message files, then runs MAINTAIN at BBS 1 and 3 and uses carry_mail to move their packages into
 * BBS 2's inbound. run_door spawns the program inside a member's folder, and wait_door turns the
 * way it ended into a code. check_league reads every member's PLAYER.DAT and numbered message
 * files, then counts lost, repeated and misplaced messages, missing players and leftover files
 * into one Outcome.
 */
#include "league_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>

#include "gamesdk/netmail.h"
#include "messages/records.h"
#include "players/record.h"
#include "support/support.h"

// The test process's environment, which start_door passes on under the run's own entries.
extern char** environ;

namespace fs = std::filesystem;
using tw_test::read_file;
using tw_test::write_file;

namespace league_runs {

namespace {

// The three members are 1:100/1 to 1:100/3; carry_mail accepts only net 100, nodes 1 to 3, as
// destinations.
const char* const kLeagueFile =
    "LinkWith 1:100/1\nLinkName Board One\nLinkNumber 1\nLinkHost 2\n"
    "LinkWith 1:100/2\nLinkName Board Two\nLinkNumber 2\nLinkHost 3\n"
    "LinkWith 1:100/3\nLinkName Board Three\nLinkNumber 3\n";

// Member n's settings, with address 1:100/n and relative netmail and inbound folders, so that a
// copied league still works.
std::string config_file(int n) {
  return "SysopName Sysop " + std::to_string(n) + "\nSystemName Board " + std::to_string(n) +
         "\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\nThisBBSAddress 1:100/" + std::to_string(n) +
         "\nNetMailDir ./netmail/\n;DisableLogging\nCrash No\nHold No\nEraseOnSend Yes\nInboundDir ./inbound/\n"
         "TotalNodes 1\n";
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t = *std::localtime(&now);
  char text[64];
  // The date as MM/DD/YY and a newline, each field taken modulo 100: 5 March 2004 has tm_year 104
  // and gives "03/05/04".
  std::snprintf(text, sizeof text, "%02d/%02d/%02d\n", (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_year % 100);
  return text;
}

std::string handle_of(int bbs, int i) { return "H" + std::to_string(bbs) + "x" + std::to_string(i); }
std::string real_name_of(int bbs, int i) { return "Real " + std::to_string(bbs) + " " + std::to_string(i); }

// `count` packed records with record number i; wealth is (i * 37) % 5000, so i = 200 gets 2400;
// last_day 2 matches the day that make_league writes to CURRENT.DAY.
std::string player_file(int bbs, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    players::PlayerRecord r;
    core::set_field(r.handle, sizeof r.handle, handle_of(bbs, i));
    core::set_field(r.real_name, sizeof r.real_name, real_name_of(bbs, i));
    r.bbs_number = static_cast<int16_t>(bbs);
    r.last_day = 2;
    r.wealth = static_cast<uint32_t>((i * 37) % 5000);
    r.record_number = static_cast<int16_t>(i);
    uint8_t b[players::kPlayerRecordSize];
    players::pack_player(r, b);
    bytes.append(reinterpret_cast<char*>(b), sizeof b);
  }
  return bytes;
}

// The league messages BBS `bbs`'s players wrote, into its OUT.
void write_messages(League* league, const LeagueSize& size, int bbs, std::mt19937* rng) {
  // Message bytes grouped by destination BBS, so that each QAX_FC_M.<to_bbs> file holds every
  // message addressed there.
  std::map<int, std::string> files;
  for (int k = 0; k < size.messages_per_bbs; ++k) {
    // Each member alternates between the other two: BBS 2 sends even k to 3 and odd k to 1.
    // Because the text holds bbs and k, every text is unique, and check_league relies on that.
    int to_bbs = bbs == 1 ? (k % 2 ? 2 : 3) : bbs == 2 ? (k % 2 ? 1 : 3) : (k % 2 ? 1 : 2);
    int from = static_cast<int>((*rng)() % static_cast<unsigned>(size.players[bbs - 1]));
    int to = static_cast<int>((*rng)() % static_cast<unsigned>(size.players[to_bbs - 1]));
    messages::LeagueMessage m;
    m.recipient_handle = handle_of(to_bbs, to);
    m.recipient_real_name = real_name_of(to_bbs, to);
    m.message.sender_handle = handle_of(bbs, from);
    m.message.sender_real_name = real_name_of(bbs, from);
    m.message.sender_bbs = static_cast<int16_t>(bbs);
    m.message.text = "Message " + std::to_string(bbs) + "-" + std::to_string(k) + " to " + m.recipient_handle + "\r\n";
    files[to_bbs] += messages::pack_league_message(m);
    league->messages.push_back({bbs, to_bbs, m.recipient_real_name, m.message.text});
  }
  for (const auto& [to_bbs, bytes] : files)
    write_file(league->bbs(bbs) + "/OUT/QAX_FC_M." + std::to_string(to_bbs), bytes);
}

bool is_message_file(const std::string& name) {
  // Accepts only digits followed by ".MSG": "12.MSG" passes, while "A1.MSG" and ".MSG" do not.
  size_t dot = name.find('.');
  return dot > 0 && dot != std::string::npos && name.substr(dot) == ".MSG" &&
         name.find_first_not_of("0123456789") == dot;
}

}  // namespace

bool make_league(const std::string& root, const LeagueSize& size, League* league, std::string* why) {
  *league = League();
  league->root = root;
  // A fixed seed, so that every league built picks the same senders and addressees.
  std::mt19937 rng(22);
  for (int n = 1; n <= 3; ++n) {
    std::string b = league->bbs(n);
    for (const char* sub : {"netmail", "inbound", "OUT", "IN", "OUTBOUND"}) fs::create_directories(b + "/" + sub);
    write_file(b + "/QAX_FC.CFG", config_file(n));
    write_file(b + "/INTERBBS.CFG", kLeagueFile);
    write_file(b + "/QAX_FC_D.DAT", today());
    write_file(b + "/CURRENT.DAY", std::string("\x02\x00", 2));
    write_file(b + "/PLAYER.DAT", player_file(n, size.players[n - 1]));
    for (int i = 0; i < size.players[n - 1]; ++i) league->players[n].push_back(real_name_of(n, i));
    write_messages(league, size, n, &rng);
  }
  // MAINTAIN runs only at BBS 1 and 3 and makes their packages; BBS 2's OUT stays as written, for
  // the tests' own run there.
  for (int n : {1, 3}) {
    Ran r = run_door(league->bbs(n), "MAINTAIN");
    if (r.code != 0) {
      *why = "MAINTAIN on BBS " + std::to_string(n) + " ended with " + std::to_string(r.code) + ":\n" +
             read_file(league->bbs(n) + "/run.out") + read_file(league->bbs(n) + "/run.err");
      return false;
    }
  }
  // Exactly two messages are expected, one package each from BBS 1 and BBS 3.
  if (carry_mail(*league) != 2) {
    *why = "the packages of BBS 1 and 3 did not reach BBS 2";
    return false;
  }
  return true;
}

League copy_league(const League& from, const std::string& root) {
  // The copy keeps the message list and player names; only root changes, and the three member
  // folders are copied recursively below it.
  League to = from;
  to.root = root;
  fs::create_directories(root);
  for (int n = 1; n <= 3; ++n) fs::copy(from.bbs(n), to.bbs(n), fs::copy_options::recursive);
  return to;
}

int start_door(const std::string& dir, const std::string& mode, const DoorRun& how) {
  std::vector<std::string> words = how.prefix;
  // argv is the prefix words, then the program (bin_dir()/QAX_FC unless `program` is set), then
  // the mode.
  words.push_back(how.program.empty() ? tw_test::bin_dir() + "/QAX_FC" : how.program);
  words.push_back(mode);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = how.env;
  // An inherited variable is dropped when how.env or this entry already sets the same name,
  // compared up to and including '='; the run's own values therefore win.
  env_text.push_back("TARNWICK_NO_SIGNON_PAUSE=1");
  auto overridden = [&](const std::string& entry) {
    for (const std::string& e : env_text)
      if (e.substr(0, e.find('=') + 1) == entry.substr(0, entry.find('=') + 1)) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env_text.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string out = dir + "/run.out", err = dir + "/run.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The working directory changes only in the child, so the test process's own directory stays as
  // it was. Output is appended, so callers remove run.out and run.err to see a single run's
  // output.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, how.quiet ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  std::string path = argv[0];
  // posix_spawn does not search PATH, so a bare name such as "strace" or "prlimit" is taken from
  // /usr/bin.
  if (path.find('/') == std::string::npos) path = "/usr/bin/" + path;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // A failed spawn gives -1, and wait_door then returns code -1 without waiting.
  return rc == 0 ? pid : -1;
}

Ran wait_door(int pid) {
  Ran ran;
  if (pid < 0) return ran;
  int status = 0;
  // waitpid is called again until it reports the child.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) ran.code = WEXITSTATUS(status);
  // A signal gives 128 plus its number: SIGKILL (9) gives 137, the only code that sets `killed`.
  if (WIFSIGNALED(status)) ran.code = 128 + WTERMSIG(status);
  ran.killed = ran.code == 128 + SIGKILL;
  return ran;
}

Ran run_door(const std::string& dir, const std::string& mode, const DoorRun& how) {
  return wait_door(start_door(dir, mode, how));
}

// Each *.msg file's subject names its attached archive, with a leading '^' removed. The archive
// moves into the addressed node's inbound, and the message is deleted. A bad message returns -1 at
// once, and the moves already made stay done.
int carry_mail(const League& league) {
  int moved = 0;
  for (int n = 1; n <= 3; ++n) {
    std::string netmail = league.bbs(n) + "/netmail";
    for (const auto& e : fs::directory_iterator(netmail)) {
      std::string name = e.path().filename().string();
      if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
      std::string bytes = read_file(e.path().string());
      if (bytes.size() < gamesdk::kNetmailHeaderSize) return -1;
      gamesdk::NetmailHeader h;
      gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
      std::string attached = h.subject;
      if (!attached.empty() && attached[0] == '^') attached.erase(0, 1);
      if (h.dest_net != 100 || h.dest_node < 1 || h.dest_node > 3 || !fs::exists(attached)) return -1;
      fs::rename(attached, league.bbs(h.dest_node) + "/inbound/" + fs::path(attached).filename().string());
      fs::remove(e.path());
      ++moved;
    }
  }
  return moved;
}

namespace {

struct Member {
  std::map<std::string, int> record_of;  // real name -> record number
  std::map<int, std::string> name_of;
  std::map<std::string, std::vector<int>> texts;  // message text -> the records whose files hold it
};

Member read_member(const std::string& dir, Outcome* o) {
  Member m;
  std::string bytes = read_file(dir + "/PLAYER.DAT");
  // A size that is not a multiple of the record size counts as damage; the loop ignores the
  // trailing partial record.
  if (bytes.size() % players::kPlayerRecordSize != 0) ++o->player_files_damaged;
  for (size_t at = 0; at + players::kPlayerRecordSize <= bytes.size(); at += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data() + at), &r);
    int n = static_cast<int>(at / players::kPlayerRecordSize);
    // Records whose handle is "Deleted" are skipped. A real name seen twice counts as damage, and
    // the later record number wins.
    if (std::string(r.handle) == "Deleted") continue;
    if (m.record_of.count(r.real_name)) ++o->player_files_damaged;
    m.record_of[r.real_name] = n;
    m.name_of[n] = r.real_name;
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!is_message_file(name)) continue;
    int record = std::stoi(name);
    std::string file = read_file(e.path().string());
    size_t at = 0;
    // Each message record is a 76-byte head whose bytes 74 and 75 give the text length, low byte
    // first (0x2C, 0x01 is 300), followed by the text. The next record starts at at + 76 + length.
    while (at + 76 <= file.size()) {
      size_t length = static_cast<uint8_t>(file[at + 74]) | static_cast<size_t>(static_cast<uint8_t>(file[at + 75]))
                                                                << 8;
      if (at + 76 + length > file.size()) break;
      m.texts[file.substr(at + 76, length)].push_back(record);
      at += 76 + length;
    }
    // Bytes that do not make a whole record are only noted in detail; they add to no count.
    if (at != file.size()) o->detail += name + " at " + dir + " holds a cut record\n";
  }
  return m;
}

void note(Outcome* o, const std::string& text) {
  // Once detail reaches 2000 characters, later notes are dropped, which keeps the failure message
  // short.
  if (o->detail.size() < 2000) o->detail += text + "\n";
}

void look_for_leftovers(const std::string& dir, bool inbound_waits, Outcome* o) {
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_directory()) {
      // Package folders under OUT are leftovers; the files inside them are caught by the check
      // below.
      if (rel.rfind("OUT/PKG", 0) == 0) o->leftovers.push_back(dir + "/" + rel);
      continue;
    }
    std::string name = it->path().filename().string();
    // A temporary file ends in ".TMP" and has at least two dots, as in "RECEIVED.DAT.1234.TMP".
    // Anything left under IN or OUTBOUND counts as a leftover, and so does the inbound unless that
    // member may keep packages waiting there.
    bool temp = name.size() > 4 && name.substr(name.size() - 4) == ".TMP" && name.find('.') != name.rfind('.');
    if (rel.rfind("IN/", 0) == 0 || rel.rfind("OUTBOUND/", 0) == 0 ||
        (!inbound_waits && rel.rfind("inbound/", 0) == 0) || rel.rfind("OUT/PKG", 0) == 0 || temp ||
        name.find(".tmp") != std::string::npos)
      o->leftovers.push_back(dir + "/" + rel);
  }
}

}  // namespace

Outcome check_league(const League& league, const std::vector<const Message*>& messages,
                     const std::map<int, std::vector<int>>& homes_at, const std::set<int>& inbound_waits) {
  Outcome o;
  std::map<int, Member> members;
  for (int n = 1; n <= 3; ++n) {
    members[n] = read_member(league.bbs(n), &o);
    look_for_leftovers(league.bbs(n), inbound_waits.count(n) > 0, &o);
  }
  for (const Message* m : messages) {
    ++o.messages_checked;
    const Member& at = members[m->to_bbs];
    // Texts are unique, so the number of records holding a text is the number of deliveries: three
    // copies add 2 to `twice`, and each copy in another player's file adds 1 to `misplaced`.
    auto found = at.texts.find(m->text);
    size_t copies = found == at.texts.end() ? 0 : found->second.size();
    if (copies == 0) {
      ++o.lost;
      note(&o, "lost: " + m->text);
    }
    if (copies > 1) {
      o.twice += static_cast<int>(copies - 1);
      note(&o, "twice: " + m->text);
    }
    if (copies == 0) continue;
    for (int record : found->second) {
      auto owner = at.name_of.find(record);
      if (owner == at.name_of.end() || owner->second != m->to_real_name) {
        ++o.misplaced;
        note(&o, "misplaced: " + m->text);
      }
    }
  }
  for (const auto& [member, homes] : homes_at)
    for (int home : homes)
      for (const std::string& name : league.players.at(home))
        if (!members[member].record_of.count(name)) {
          // Every absent player is counted, but only the first one is noted, to keep detail short.
          if (o.players_missing++ == 0)
            note(&o, name + " is missing at BBS " + std::to_string(member) + " (and maybe more)");
        }
  return o;
}

}  // namespace league_runs
