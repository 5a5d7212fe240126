/*
 * Judges one run of the door on one package. Oracle works out, from the league setup and the
 * package's facts, which members the package may speak for and whether coordinator files may
 * change. RunWatch must be built before the run: it takes snapshots of the scratch tree, the data
 * folder and the inbound, and notes the package's entry names. After the run, check compares
 * everything with those snapshots, asking the Oracle for each change. Every breach ends in fail
 * with a description of the run.
 */
#include "package_oracle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/bytes.h"
#include "fuzz_support.h"
#include "gamesdk/netmail.h"
#include "league/league.h"
#include "messages/records.h"
#include "players/record.h"
#include "program.h"

namespace tw_fuzz {

namespace {

namespace fs = std::filesystem;
constexpr size_t kRecord = players::kPlayerRecordSize;

std::string upper(std::string s) {
  // The cast to unsigned char keeps bytes of 128 and above valid for toupper.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Reads "[zone:]net/node[.point]" (an "@domain" after it dropped); false
// when the text is not an address.
bool read_address(std::string s, unsigned long* zone, unsigned long* net, unsigned long* node, unsigned long* point) {
  // Everything from '@' on is dropped; zone and point stay 0 when absent. For example "1:1/2"
  // gives zone 1, net 1, node 2, point 0, and "1.2/3" fails because the dot comes before the node.
  s = s.substr(0, s.find('@'));
  *zone = *point = 0;
  size_t colon = s.find(':'), slash = s.find('/'), dot = s.find('.');
  auto number = [&s](size_t from, size_t to, unsigned long* out) {
    // A part must be non-empty and digits only.
    if (to <= from || s.find_first_not_of("0123456789", from) < to) return false;
    *out = 0;
    // Stops once the value passes 65535, so long digit runs cannot overflow before being refused.
    for (size_t i = from; i < to && *out <= 65535; ++i) *out = *out * 10 + static_cast<unsigned long>(s[i] - '0');
    return *out <= 65535;
  };
  size_t net_at = colon == std::string::npos ? 0 : colon + 1;
  if (colon != std::string::npos && !number(0, colon, zone)) return false;
  if (slash == std::string::npos || !number(net_at, slash, net)) return false;
  size_t node_end = dot == std::string::npos ? s.size() : dot;
  if (!number(slash + 1, node_end, node)) return false;
  return dot == std::string::npos || number(dot + 1, s.size(), point);
}

// The member whose address this word is, or 0.
int member_of(const std::string& word) {
  unsigned long zone, net, node, point;
  if (!read_address(word, &zone, &net, &node, &point)) return 0;
  // Zone 0 or 1, net 1, no point and node 1 to kMembers: "1/3" gives 3, while "1:1/2.1" and
  // "2:1/2" give 0.
  if ((zone == 0 || zone == 1) && net == 1 && point == 0 && node >= 1 && node <= kMembers)
    return static_cast<int>(node);
  return 0;
}

// The members a FROMBBS.DAT's first word can name: the word, and the word
// cut to the 23 characters of an address.
void add_senders(const std::string& text, std::set<int>* senders) {
  size_t b = 0;
  while (b < text.size() && is_blank(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && !is_blank(text[e])) ++e;
  // Both readings count. For example, with the 24-character word "1:1/" + eighteen '0's + "2X",
  // the whole word fails, but its first 23 characters name member 2.
  for (const std::string& word : {text.substr(b, e - b), text.substr(b, std::min<size_t>(e - b, 23))})
    if (int m = member_of(word)) senders->insert(m);
}

bool valid(const SignatureSpec& s, bool changed, int member) {
  // A signature counts for a member only when it was made with that member's key, names that
  // member as signer, carries the league id and no entry changed after it. The stranger's key
  // never counts.
  return s.key == member && member >= 1 && member <= kMembers && s.signer == member && s.league == kLeagueId &&
         !changed;
}

bool live(const std::string& record) {
  std::string handle = core::field_text(record.data() + players::player_offset::kHandle, 21);
  // A record whose 21-byte handle reads "DELETED" in any case is a removed player; every other
  // record is live.
  return upper(handle) != "DELETED";
}

int16_t bbs_of(const std::string& record) {
  return core::get_i16(reinterpret_cast<const uint8_t*>(record.data()) + players::player_offset::kBbsNumber);
}

std::string record(const std::string& file, size_t i) {
  // Empty when record i does not lie wholly inside the file.
  return (i + 1) * kRecord <= file.size() ? file.substr(i * kRecord, kRecord) : std::string();
}

std::string at(const std::map<std::string, std::string>& files, const std::string& name) {
  auto it = files.find(name);
  // A missing file and an empty one both come back empty, so callers that care compare presence
  // separately.
  return it == files.end() ? std::string() : it->second;
}

std::string list(const std::set<int>& s) {
  std::string out;
  for (int m : s) out += (out.empty() ? "" : ",") + std::to_string(m);
  return "{" + out + "}";
}

// "N" of "N.MSG", or -1.
long message_file_number(const std::string& name) {
  // Five to nine characters ending ".MSG" in any case, digits only before it: "0.MSG" gives 0,
  // "+1.MSG" and ".MSG" give -1. At most five digits, so stol cannot overflow.
  if (name.size() < 5 || name.size() > 9 || upper(name.substr(name.size() - 4)) != ".MSG") return -1;
  std::string n = name.substr(0, name.size() - 4);
  if (n.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(n);
}

size_t occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // Counts matches that do not overlap. The needle must not be empty, as check_messages ensures.
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace

Oracle::Oracle(const LeagueSetup& setup, const PackageFacts& facts) : setup_(setup), facts_(facts) {
  // PKUNZIP.EXE writes every name in capitals: any entry of that name may be
  // the one the door reads.
  std::set<int> named;
  for (const PackageEntry& e : facts.entries) {
    // Every entry's bytes, whatever its name, go into contents_, against which delivered messages
    // are counted.
    contents_ += e.bytes;
    std::string name = upper(e.name);
    if (name == "FROMBBS.DAT") add_senders(e.bytes, &senders_);
    if (name == "QAX_FC_R.DAT" && e.bytes.size() >= league::kRoutingRecordSize)
      named.insert(core::get_i16(reinterpret_cast<const uint8_t*>(e.bytes.data()) + 36));
  }
  named.insert(senders_.begin(), senders_.end());
  if (valid(facts.maker, facts.changed_after_maker, facts.maker.key)) named.insert(facts.maker.key);
  for (int m : named) {
    if (m < 1 || m > kMembers || m == setup.this_bbs) continue;
    // A named member other than this BBS may be spoken for when it does not sign, or when the
    // maker's signature is valid for it. For example, with this BBS 2 and member 3 signing,
    // FROMBBS.DAT "1:1/3" plus a maker signature by key 3 with signer 3 allows {3}; signed with
    // key 1, it does not.
    if (!setup.signs[m] || valid(facts.maker, facts.changed_after_maker, m)) makers_.insert(m);
  }
  // Only a non-coordinator BBS takes coordinator files. Member 1 must be both spoken for and the
  // sender, and, when it signs, must also hold a valid passer signature.
  coordinator_files_ = setup.this_bbs != 1 && makers_.count(1) && senders_.count(1) &&
                       (!setup.signs[1] || valid(facts.passer, facts.changed_after_passer, 1));
}

std::string Oracle::describe() const {
  std::string signing;
  for (int m = 1; m <= kMembers; ++m)
    if (setup_.signs[m]) signing += std::to_string(m);
  return "this BBS " + std::to_string(setup_.this_bbs) + ", members signing {" + signing + "}, senders " +
         list(senders_) + ", may speak for " + list(makers_) +
         (coordinator_files_ ? ", coordinator files allowed" : "");
}

RunWatch::RunWatch(const std::vector<PackageEntry>& entries) {
  // Snapshots are taken before the run, so the check functions compare the run's effects with
  // them.
  outside_ = snapshot(scratch(), {"data", "inbound", "netmail", "bso"});
  data_ = snapshot(data_dir());
  for (const auto& e : fs::directory_iterator(scratch() + "/inbound")) inbound_.insert(e.path().filename().string());
  std::error_code ec;
  // Files the door writes of its own, whatever the package holds.
  static const std::set<std::string> kDoorOwn = {"FROMBBS.DAT", "RECEIVED.DAT", "SIGNED.DAT", "PLAYER.DAT",
                                                 "ROUTEINF.DAT"};
  for (const PackageEntry& e : entries) {
    if (!e.name.empty() && (e.name[0] == '/' || e.name[0] == '\\'))
      absolute_.emplace_back(e.name, fs::exists(fs::symlink_status(e.name, ec)));
    // With no separator, npos + 1 is 0 and the whole name is kept: "a/b\\c.txt" gives "C.TXT".
    std::string base = upper(e.name.substr(e.name.find_last_of("/\\") + 1));
    // Names the door writes itself, N.MSG files and LST15 bulletins are left out, so their
    // appearance is not blamed on unpacking.
    if (!base.empty() && !kDoorOwn.count(base) && message_file_number(base) < 0 && base.rfind("LST15", 0) != 0)
      unpacked_names_.insert(base);
  }
}

bool RunWatch::archive_left_in_inbound() const {
  std::error_code ec;
  return !fs::is_empty(scratch() + "/inbound", ec);
}

std::map<std::string, std::string> RunWatch::message_files() const {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : snapshot(data_dir()))
    if (message_file_number(name) >= 0) out[name] = bytes;
  return out;
}

void RunWatch::check_outside() const {
  std::string changed = snapshot_difference(outside_, snapshot(scratch(), {"data", "inbound", "netmail", "bso"}));
  if (!changed.empty()) fail("written outside the data folder: %s", changed.c_str());
  std::error_code ec;
  for (const auto& [name, existed] : absolute_)
    if (!existed && fs::exists(fs::symlink_status(name, ec))) fail("%s was written", name.c_str());
  // Only files added to the inbound fail; removed ones do not.
  for (const auto& e : fs::directory_iterator(scratch() + "/inbound", ec))
    if (!inbound_.count(e.path().filename().string()))
      fail("%s was made in the inbound", e.path().filename().string().c_str());
}

// Every netmail message and flow line attaches an archive of OUTBOUND.
void RunWatch::check_mail() const {
  // The trailing '/' makes the prefix test match only paths inside OUTBOUND, not a sibling such as
  // OUTBOUND2.
  const std::string outbound = fs::path(data_dir() + "OUTBOUND").lexically_normal().string() + "/";
  auto attached = [&outbound](std::string path, const char* where) {
    // A leading '^' is dropped before the path is compared.
    if (!path.empty() && path[0] == '^') path.erase(0, 1);
    std::string normal = fs::path(path).lexically_normal().string();
    std::error_code ec;
    if (normal.compare(0, outbound.size(), outbound) != 0 || !fs::is_regular_file(normal, ec))
      fail("%s attaches %s, no archive of OUTBOUND", where, path.c_str());
  };
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch() + "/netmail", ec)) {
    std::string name = e.path().filename().string();
    // The name must be digits followed by a lowercase ".msg": "12.msg" passes; "a.msg" and
    // "12.MSG" fail.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg" ||
        name.find_first_not_of("0123456789") != name.size() - 4)
      fail("the netmail folder holds %s", name.c_str());
    std::string bytes = read_file(e.path().string());
    if (bytes.size() < gamesdk::kNetmailHeaderSize) fail("%s is cut short", name.c_str());
    gamesdk::NetmailHeader h;
    gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
    // The header's subject is the path the message attaches.
    attached(h.subject, name.c_str());
  }
  for (const auto& e : fs::recursive_directory_iterator(scratch() + "/bso", ec)) {
    std::string name = e.path().filename().string();
    // A .bsy name fails even when it is a directory, because this test comes before the directory
    // skip.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bsy") fail("the busy flag %s was left", name.c_str());
    if (e.is_directory(ec)) continue;
    std::string text = read_file(e.path().string());
    for (size_t b = 0; b < text.size();) {
      // Each '\n'-separated line must attach; an empty line in the middle fails, and a trailing
      // newline adds no empty line.
      size_t nl = std::min(text.find('\n', b), text.size());
      attached(text.substr(b, nl - b), name.c_str());
      b = nl + 1;
    }
  }
}

void RunWatch::check_players(const Oracle& oracle, const std::string& before, const std::string& after) const {
  if (after.size() < before.size()) fail("PLAYER.DAT went from %zu to %zu bytes", before.size(), after.size());
  // Records are matched by index, so records added past the old end have an empty `b` and face
  // only the last test.
  for (size_t i = 0; (i + 1) * kRecord <= after.size(); ++i) {
    std::string a = record(after, i), b = record(before, i);
    if (a == b) continue;
    if (!b.empty() && live(b)) {
      int16_t was = bbs_of(b);
      // A live player of BBS 0, such as the starting data's "Old" record, can never be changed;
      // others only when their BBS may be spoken for.
      if (was == 0 || !oracle.may_speak_for(was))
        fail("the player of record %zu (BBS %d) was changed; %s", i, was, oracle.describe().c_str());
      if (bbs_of(a) != was) fail("the player of record %zu of BBS %d became BBS %d's", i, was, bbs_of(a));
    }
    // The written record's BBS must also be spoken for; this covers new records and the reuse of
    // deleted ones.
    if (!oracle.may_speak_for(bbs_of(a)))
      fail("a player record of BBS %d was applied at %zu; %s", bbs_of(a), i, oracle.describe().c_str());
  }
}

void RunWatch::check_messages(const Oracle& oracle, const std::map<std::string, std::string>& after) const {
  const std::string players_before = at(data_, "PLAYER.DAT"), players_after = at(after, "PLAYER.DAT");
  std::map<std::string, size_t> delivered;  // message text -> copies appended
  for (const auto& [name, bytes] : after) {
    long n = message_file_number(name);
    if (n < 0) continue;
    std::string owner = record(players_after, static_cast<size_t>(n));
    // Message file N goes with record N of the new PLAYER.DAT, which must be live.
    if (owner.empty() || !live(owner)) fail("%s belongs to no live player", name.c_str());
    // Mail of a number no live player held before is new mail.
    std::string old = record(players_before, static_cast<size_t>(n));
    // The old content must stay as a prefix only when record N was live before; otherwise the
    // whole file counts as new mail.
    std::string was = !old.empty() && live(old) ? at(data_, name) : std::string();
    if (bytes.compare(0, was.size(), was) != 0) fail("%s was changed, not appended to", name.c_str());
    std::string added = bytes.substr(was.size());
    messages::ByteReader in = messages::bytes_reader(added);
    messages::PlayerMessage m;
    messages::MessageRead r;
    while ((r = messages::read_player_message(in, &m)) == messages::MessageRead::kRecord) {
      if (!oracle.may_speak_for(m.sender_bbs))
        fail("%s got a message from BBS %d; %s", name.c_str(), m.sender_bbs, oracle.describe().c_str());
      if (!m.text.empty()) ++delivered[m.text];
    }
    // Reading stops at the first result that is not a record; anything but a clean end means
    // damaged data.
    if (r != messages::MessageRead::kEnd) fail("%s holds a damaged record", name.c_str());
  }
  for (const auto& [text, copies] : delivered)
    if (copies > occurrences(oracle.contents(), text))
      fail("a message was delivered %zu times, the package holds it fewer times", copies);
  for (const auto& [name, bytes] : data_) {
    long n = message_file_number(name);
    std::string owner = n < 0 ? std::string() : record(players_before, static_cast<size_t>(n));
    // A live player's message file may gain mail but never vanish.
    if (!owner.empty() && live(owner) && !after.count(name)) fail("%s of a live player was removed", name.c_str());
  }
}

void RunWatch::check_routes(const Oracle& oracle, const std::string& after) const {
  const std::string before = at(data_, "ROUTEINF.DAT");
  const size_t slot = league::kRoutingRecordSize;
  // The file may not pass the larger of its old size and the 257 slots the starting data has.
  if (after.size() > std::max(before.size(), 257 * slot)) fail("ROUTEINF.DAT grew to %zu bytes", after.size());
  for (size_t s = 0; s * slot < after.size(); ++s) {
    // Slot s belongs to BBS s. Past the old file's end, the comparison starts at before.size() and
    // finds nothing, so each new slot counts as written and needs that BBS.
    if (after.compare(s * slot, slot, before, std::min(before.size(), s * slot), slot) == 0) continue;
    if (!oracle.may_speak_for(static_cast<int>(s)))
      fail("the routing slot of BBS %zu was written; %s", s, oracle.describe().c_str());
  }
}

// INTERBBS.CFG, screens, screen libraries and programs; this BBS's key,
// settings and day; and no entry unpacked beside IN.
void RunWatch::check_coordinator_files(const Oracle& oracle, const std::map<std::string, std::string>& after) const {
  std::set<std::string> names;
  for (const auto& f : data_) names.insert(f.first);
  for (const auto& f : after) names.insert(f.first);
  for (const std::string& name : names) {
    // A file is unchanged only with equal bytes and the same presence, since at() makes a missing
    // file and an empty one alike.
    if (at(data_, name) == at(after, name) && data_.count(name) == after.count(name)) continue;
    std::string u = upper(name);
    // A name of four characters or fewer has no extension here, so ".ANS" alone is no screen.
    std::string ext = u.size() > 4 ? u.substr(u.size() - 4) : "";
    bool in_in = u.rfind("IN/", 0) == 0;
    bool program = in_in && u.find('/', 3) == std::string::npos && ext == ".EXE";
    bool bulletin = u.rfind("LST15", 0) == 0 || u.rfind("TOP15", 0) == 0 || u.rfind("BBSTIMES", 0) == 0;
    bool screen = u.find('/') == std::string::npos && !bulletin &&
                  (ext == ".ANS" || ext == ".ASC" || ext == ".RIP" || ext == ".ART");
    if ((program || screen || u == "INTERBBS.CFG") && !oracle.coordinator_files())
      fail("%s was changed; %s", name.c_str(), oracle.describe().c_str());
    // This BBS's key and settings must never change; CURRENT.DAY only when the Oracle expects a
    // reset.
    if (u == "QAX_FC.KEY" || u == "QAX_FC.CFG" || (u == "CURRENT.DAY" && !oracle.reset()))
      fail("%s was changed", name.c_str());
    bool elsewhere = !in_in && u.rfind("OUTBOUND/", 0) != 0 && !data_.count(name);
    std::string base = u.substr(u.find_last_of('/') + 1);
    // A new file outside IN/ and OUTBOUND/ whose base name matches a package entry fails, unless
    // it is a coordinator file. For example, an entry "NOTES.TXT" may appear as IN/NOTES.TXT but
    // not as NOTES.TXT.
    if (elsewhere && unpacked_names_.count(base) && !(program || screen || u == "INTERBBS.CFG"))
      fail("the entry %s was unpacked outside IN", name.c_str());
  }
}

void RunWatch::check(const Oracle& oracle) const {
  check_outside();
  check_mail();
  std::map<std::string, std::string> after = snapshot(data_dir());
  // A reset is recognised by LST15PLY.ASC appearing in the data folder.
  bool reset = after.count("LST15PLY.ASC") && !data_.count("LST15PLY.ASC");
  if (reset && !oracle.reset()) fail("the tournament was reset; %s", oracle.describe().c_str());
  check_coordinator_files(oracle, after);
  check_routes(oracle, at(after, "ROUTEINF.DAT"));
  // After a reset, the player and message checks are skipped; coordinator files and routes were
  // already checked.
  if (reset) return;
  check_players(oracle, at(data_, "PLAYER.DAT"), at(after, "PLAYER.DAT"));
  check_messages(oracle, after);
}

}  // namespace tw_fuzz
