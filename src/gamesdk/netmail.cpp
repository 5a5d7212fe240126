// Module gamesdk\NETMAIL: FidoNet stored netmail messages for the league.
#include "gamesdk/netmail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "core/bytes.h"
#include "core/report.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace gamesdk {

namespace {

// The clock installed by set_netmail_clock; while it is null, now() reads the platform's local
// time.
NetmailClock g_clock = nullptr;

plat::LocalTime now() { return g_clock ? g_clock() : plat::local_time_now(); }

// Contract checks on the callers: always on, they name the module and the
// condition and stop the program.
[[noreturn]] void contract_failed(const char* condition, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file gamesdk\\NETMAIL, line %d\n", condition, line);
  std::fflush(stderr);
  std::abort();
}
// The do/while makes the check one statement, so it works after an unbraced if. __LINE__ is taken
// where the macro is used, so the reported line is the failed check's own.
#define NETMAIL_ASSERT(cond, text)                \
  do {                                            \
    if (!(cond)) contract_failed(text, __LINE__); \
  } while (0)

bool is_separator(char c) { return plat::is_separator(c); }

// A run of decimal digits at *p, kept to 16 bits; false when there is none.
bool read_number(const char** p, uint16_t* value) {
  // Returns false without moving *p when the first character is not a digit. Each step keeps only
  // the low 16 bits, so the result is the number modulo 65536: "70000" reads as 4464 and "65536"
  // as 0.
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = (v * 10 + static_cast<uint32_t>(*s - '0')) & 0xFFFF;
    ++s;
  }
  *value = static_cast<uint16_t>(v);
  *p = s;
  return true;
}

// Consumes c only when it is the next character. Otherwise *p stays put, so the caller can try
// another form at the same place.
bool expect(const char** p, char c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

// Copies at most width bytes and zero-fills the rest. Text of width characters or more fills the
// whole slot with no terminating NUL, and anything longer is cut.
void put_text(uint8_t* out, size_t width, const char* field) {
  size_t n = strnlen(field, width);
  std::memset(out, 0, width);
  std::memcpy(out, field, n);
}

// Copies the whole slot and forces its last byte to NUL, so the field is always terminated. Text
// that used all width bytes comes back one character shorter.
void get_text(const uint8_t* in, size_t width, char* field) {
  std::memcpy(field, in, width);
  field[width - 1] = '\0';
}

// For example "INTL 2:250/10 2:250/20" becomes "\x01INTL 2:250/10 2:250/20\r".
std::string control_line(const char* text) {
  std::string s;
  s.push_back('\x01');
  s += text;
  s.push_back('\r');
  return s;
}

// Gives true only when every byte went out; a negative result and a short count both give false.
bool write_all(int handle, const void* data, size_t n) {
  long written = plat::write_handle(handle, data, n);
  return written >= 0 && static_cast<size_t>(written) == n;
}

}  // namespace

void set_netmail_clock(NetmailClock clock) { g_clock = clock; }

// The out-parameter is cleared before any check, so a caller with a valid pointer and null text
// still gets all zeros. With a null address nothing is written.
bool parse_netmail_address(const char* text, NetmailAddress* address) {
  NetmailAddress a;
  if (address) *address = a;
  if (!text || !address) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  // zone:net/node.point and zone:net/node
  if (read_number(&p, &a.zone) && expect(&p, ':') && read_number(&p, &a.net) && expect(&p, '/') &&
      read_number(&p, &a.node)) {
    // Works on a copy so that a '.' with no digits after it is not consumed: "2:250/10." parses as
    // 2:250/10 with point 0.
    const char* q = p;
    if (expect(&q, '.') && read_number(&q, &a.point)) {
      *address = a;
      return true;
    }
    a.point = 0;
    *address = a;
    return true;
  }
  // net/node
  a = NetmailAddress();
  // The first try may have filled zone and net. "250/10" first reads 250 as a zone and fails at
  // ':'; it is then read again from the start as net 250, node 10.
  p = start;
  if (read_number(&p, &a.net) && expect(&p, '/') && read_number(&p, &a.node)) {
    *address = a;
    return true;
  }
  *address = NetmailAddress();
  return false;
}

// The layout is four text slots of 36, 36, 72 and 20 bytes (164 in all), then thirteen 16-bit
// words at offsets 164 to 188, 190 bytes in total. The word order (dest node before orig node,
// orig net before dest net) must match unpack_netmail_header offset for offset.
void pack_netmail_header(const NetmailHeader& h, uint8_t out[kNetmailHeaderSize]) {
  put_text(out + 0, 36, h.from);
  put_text(out + 36, 36, h.to);
  put_text(out + 72, 72, h.subject);
  put_text(out + 144, 20, h.date);
  core::put_u16(out + 164, h.times_read);
  core::put_u16(out + 166, h.dest_node);
  core::put_u16(out + 168, h.orig_node);
  core::put_u16(out + 170, h.cost);
  core::put_u16(out + 172, h.orig_net);
  core::put_u16(out + 174, h.dest_net);
  core::put_u16(out + 176, h.dest_zone);
  core::put_u16(out + 178, h.orig_zone);
  core::put_u16(out + 180, h.dest_point);
  core::put_u16(out + 182, h.orig_point);
  core::put_u16(out + 184, h.reply_to);
  core::put_u16(out + 186, h.attribute);
  core::put_u16(out + 188, h.next_reply);
}

// Mirrors pack_netmail_header offset for offset. The text fields pass through get_text, so each
// comes back NUL-terminated.
void unpack_netmail_header(const uint8_t in[kNetmailHeaderSize], NetmailHeader* h) {
  get_text(in + 0, 36, h->from);
  get_text(in + 36, 36, h->to);
  get_text(in + 72, 72, h->subject);
  get_text(in + 144, 20, h->date);
  h->times_read = core::get_u16(in + 164);
  h->dest_node = core::get_u16(in + 166);
  h->orig_node = core::get_u16(in + 168);
  h->cost = core::get_u16(in + 170);
  h->orig_net = core::get_u16(in + 172);
  h->dest_net = core::get_u16(in + 174);
  h->dest_zone = core::get_u16(in + 176);
  h->orig_zone = core::get_u16(in + 178);
  h->dest_point = core::get_u16(in + 180);
  h->orig_point = core::get_u16(in + 182);
  h->reply_to = core::get_u16(in + 184);
  h->attribute = core::get_u16(in + 186);
  h->next_reply = core::get_u16(in + 188);
}

std::string netmail_date_text(const plat::LocalTime& t) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1..12 is written as "Jan" instead of indexing past the table.
  int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  char buf[64];
  // Each number is taken modulo 100 so it fits two digits. The year goes through ((y % 100) + 100)
  // % 100, so a negative year still gives 00..99. For 5 March 2004 at 07:08:09 this is "05 Mar 04
  // 07:08:09", 19 characters. substr keeps at most 19, so the text and its NUL fit the 20-byte
  // date slot.
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, kMonths[month],
                ((t.year % 100) + 100) % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return std::string(buf).substr(0, 19);
}

uint16_t netmail_attribute(const core::LeagueInfo& info) {
  // With crash and hold both switched on, the word is 0x0001 | 0x0100 | 0x0002 | 0x0200 = 0x0303.
  uint16_t a = NETMAIL_ATTR_PRIVATE | NETMAIL_ATTR_LOCAL;
  if (info.crash) a |= NETMAIL_ATTR_CRASH;
  if (info.file_attach) a |= NETMAIL_ATTR_FILE_ATTACHED;
  if (info.kill_sent) a |= NETMAIL_ATTR_KILL_SENT;
  if (info.hold) a |= NETMAIL_ATTR_HOLD;
  return a;
}

std::string netmail_message_text(const NetmailAddress& dest, const NetmailAddress& orig, const char* body,
                                 size_t body_length, bool kill_file_sent) {
  char line[96];
  std::string text;
  // TOPT and FMPT appear only for a nonzero point. INTL is always written, with zone:net/node of
  // the destination and then the origin, and no points.
  if (dest.point != 0) {
    std::snprintf(line, sizeof line, "TOPT %u", static_cast<unsigned>(dest.point));
    text += control_line(line);
  }
  if (orig.point != 0) {
    std::snprintf(line, sizeof line, "FMPT %u", static_cast<unsigned>(orig.point));
    text += control_line(line);
  }
  std::snprintf(line, sizeof line, "INTL %u:%u/%u %u:%u/%u", static_cast<unsigned>(dest.zone),
                static_cast<unsigned>(dest.net), static_cast<unsigned>(dest.node), static_cast<unsigned>(orig.zone),
                static_cast<unsigned>(orig.net), static_cast<unsigned>(orig.node));
  text += control_line(line);
  // The body stops at body_length characters or at its first NUL, whichever comes first. A null
  // body or zero length leaves only the control lines.
  if (body && body_length > 0) text.append(body, strnlen(body, body_length));
  // The FLAGS line gets the 0x01 mark but no carriage return.
  if (kill_file_sent)
    text +=
        "\x01"
        "FLAGS KFS";
  // The NUL is part of the returned string, so size() counts it and SendNetmail writes it to the
  // file.
  text.push_back('\0');
  return text;
}

bool netmail_directory_exists(const char* pszDirName) {
  NETMAIL_ASSERT(pszDirName != nullptr, "pszDirName != NULL");
  NETMAIL_ASSERT(std::strlen(pszDirName) <= static_cast<size_t>(core::PATH_CHARS), "strlen(pszDirName) <= PATH_CHARS");
  std::string dir(pszDirName);
  // One trailing separator is dropped unless the path is a lone separator, so "/" stays the root
  // and "C:\mail\" is tested as "C:\mail".
  if (dir.size() > 1 && is_separator(dir.back())) dir.pop_back();
  if (dir.empty()) return false;
  return plat::is_directory(dir);
}

void netmail_path_join(const char* pszPath, const char* pszFilename, char* pszOut, size_t out_size) {
  NETMAIL_ASSERT(pszPath != nullptr, "pszPath != NULL");
  NETMAIL_ASSERT(pszFilename != nullptr, "pszFilename != NULL");
  NETMAIL_ASSERT(pszOut != nullptr, "pszOut != NULL");
  // The output must not overlap either input: it is written while they are read.
  auto overlaps = [&](const char* in) {
    // Both ranges are half-open: the input with its NUL, and the output with out_size bytes (one
    // byte when out_size is 0). They overlap when each starts before the other ends.
    uintptr_t a = reinterpret_cast<uintptr_t>(in), a_end = a + std::strlen(in) + 1;
    uintptr_t b = reinterpret_cast<uintptr_t>(pszOut), b_end = b + (out_size ? out_size : 1);
    return a < b_end && b < a_end;
  };
  NETMAIL_ASSERT(!overlaps(pszPath), "pszPath != pszOut");
  NETMAIL_ASSERT(!overlaps(pszFilename), "pszFilename != pszOut");
  // The pointer checks run even for a zero-sized output; in that case nothing is written, not even
  // a NUL.
  if (out_size == 0) return;
  std::string out(pszPath);
  // An empty path gets a separator too, so "" and "5.msg" give the separator followed by "5.msg".
  if (out.empty() || !is_separator(out.back())) out += DIRSEP;
  out += pszFilename;
  // Cuts to out_size - 1 characters so the NUL always fits. With "/" as separator, "mail" and
  // "5.msg" at out_size 8 give "mail/5.".
  size_t n = out.size() < out_size - 1 ? out.size() : out_size - 1;
  std::memcpy(pszOut, out.data(), n);
  pszOut[n] = '\0';
}

unsigned long next_netmail_number(const std::string& directory) {
  // 1.msg belongs to the tosser (CrashMail keeps its highwater mark there and
  // never exports it): the first message of an empty folder is 2.msg.
  unsigned long largest = kFirstNetmailNumber - 1;
  // Only names matching "*.msg" count, so the ".tmp" files SendNetmail writes never raise the
  // number.
  for (const std::string& name : plat::list_directory(directory)) {
    if (!plat::wildcard_match("*.msg", name)) continue;
    unsigned long v = 0;
    // Reads the leading digits only: "17.msg" gives 17 and "abc.msg" gives 0.
    for (char c : name) {
      if (c < '0' || c > '9') break;
      unsigned long d = static_cast<unsigned long>(c - '0');
      // Numbers past the 32-bit range stay at its top.
      v = v > (0xFFFFFFFFul - d) / 10 ? 0xFFFFFFFFul : v * 10 + d;
    }
    if (v > largest) largest = v;
  }
  // A folder holding 2.msg and 17.msg gives 18. An empty folder gives 2, because largest starts at
  // kFirstNetmailNumber - 1.
  return largest + 1;
}

// A null record is a bad parameter. A missing directory is reported before an empty program name.
int netmail_validity(const core::LeagueInfo* info) {
  if (!info) return NETMAIL_BAD_PARAMETER;
  // A directory that does not fit the record cannot be tested; it is refused
  // as a bad parameter instead of stopping the program.
  if (info->netmail_dir.size() > static_cast<size_t>(core::PATH_CHARS)) return NETMAIL_BAD_PARAMETER;
  if (!netmail_directory_exists(info->netmail_dir.c_str())) return NETMAIL_MISSING_DIR;
  if (info->program_name.empty()) return NETMAIL_BAD_PARAMETER;
  return NETMAIL_OK;
}

int SendNetmail(const core::LeagueInfo* info, const core::LinkEntry* link, const char* text, int16_t length) {
  // length is a signed 16-bit count, so a negative value is refused rather than turned into a huge
  // size.
  if (!link || !text || length < 0) return NETMAIL_BAD_PARAMETER;
  int valid = netmail_validity(info);
  if (valid != NETMAIL_OK) return valid;

  NetmailAddress dest, orig;
  // The parse results are not checked. An address that does not parse puts zeros into the header
  // and the INTL line.
  parse_netmail_address(link->address.c_str(), &dest);
  parse_netmail_address(info->this_node_address.c_str(), &orig);

  // Fields not set below (times read, cost, reply links) keep their zero defaults from
  // NetmailHeader.
  NetmailHeader h;
  core::set_field(h.from, sizeof h.from, info->sender_name);
  core::set_field(h.to, sizeof h.to, info->recipient_name);
  core::set_field(h.subject, sizeof h.subject, info->subject);
  core::set_field(h.date, sizeof h.date, netmail_date_text(now()));
  h.dest_node = dest.node;
  h.orig_node = orig.node;
  h.orig_net = orig.net;
  h.dest_net = dest.net;
  h.dest_zone = dest.zone;
  h.orig_zone = orig.zone;
  h.dest_point = dest.point;
  h.orig_point = orig.point;
  h.attribute = netmail_attribute(*info);
  uint8_t header[kNetmailHeaderSize];
  pack_netmail_header(h, header);

  std::string body;
  // An allocation failure while the text is built becomes NETMAIL_NO_MEMORY instead of an
  // exception leaving the function.
  try {
    body = netmail_message_text(dest, orig, text, static_cast<size_t>(length), info->kill_file_sent != 0);
  } catch (const std::bad_alloc&) {
    return NETMAIL_NO_MEMORY;
  }

  // The message is written under a name no mailer scans and renamed into
  // place once complete, so a scanner never sees half a message and a failed
  // write leaves nothing behind. The rename never replaces a message: when
  // another writer took the number meanwhile, the next number is tried.
  const std::string& dir = info->netmail_dir;
  char path[core::PATH_CHARS + 64];
  char temp[core::PATH_CHARS + 64];
  char name[48];
  unsigned long number = next_netmail_number(dir);
  // The temporary name carries the number and the process id, for example "18.4711.tmp", so two
  // running processes do not share one. It never matches "*.msg".
  std::snprintf(name, sizeof name, "%lu.%d.tmp", number, plat::process_id());
  netmail_path_join(dir.c_str(), name, temp, sizeof temp);
  int handle =
      plat::open_shared(temp, plat::kWrite | plat::kCreate | plat::kTruncate, plat::Share::kExclusive, nullptr);
  if (handle < 0) return NETMAIL_GENERAL_FAILURE;
  // On the disk before it is renamed into place: a message the mailer finds
  // is whole even after a power cut.
  bool ok = write_all(handle, header, sizeof header) && write_all(handle, body.data(), body.size()) &&
            plat::sync_handle(handle);
  // The handle is closed on both paths before the result is used, so the temporary file can then
  // be removed or renamed.
  plat::close_handle(handle);
  if (!ok) {
    plat::remove_file(temp);
    return NETMAIL_GENERAL_FAILURE;
  }
  // A rename result of 0 means done, and a negative one stops the loop. Any other result means the
  // number was taken, so the folder is scanned again. The new number is the larger of the rescan
  // and number + 1, so each try moves forward. After 100 tries the temporary file is removed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(name, sizeof name, "%lu.msg", number);
    netmail_path_join(dir.c_str(), name, path, sizeof path);
    int r = plat::rename_no_replace(temp, path);
    if (r == 0) return NETMAIL_OK;
    if (r < 0) break;
    unsigned long next = next_netmail_number(dir);
    number = next > number ? next : number + 1;
  }
  plat::remove_file(temp);
  return NETMAIL_GENERAL_FAILURE;
}

int SendNetmailToAll(const core::LeagueInfo* info, const char* text, int16_t length, int16_t skip_bbs) {
  // The record is checked once here, so a bad record fails even with an empty table; SendNetmail
  // checks it again for each link.
  int valid = netmail_validity(info);
  if (valid != NETMAIL_OK) return valid;
  // A count that promises more members than the table holds is a bad table.
  if (info->link_count < 0 || static_cast<size_t>(info->link_count) > info->links.size()) return NETMAIL_BAD_PARAMETER;
  // Goes over every entry of links, not just link_count of them. A failure stops the loop, and
  // messages already written for earlier links stay in the folder.
  for (const core::LinkEntry& link : info->links) {
    if (link.bbs_number == skip_bbs) continue;
    int code = SendNetmail(info, &link, text, length);
    if (code != NETMAIL_OK) return code;
  }
  return NETMAIL_OK;
}

// Reads only the first 190 bytes of each "*.msg" file. Files that cannot be opened, or are shorter
// than a header, are skipped rather than treated as errors.
bool netmail_attaches(const std::string& directory, const std::string& path) {
  for (const std::string& name : plat::list_directory(directory)) {
    if (!plat::wildcard_match("*.msg", name)) continue;
    std::string file = directory;
    if (file.empty() || !is_separator(file.back())) file += DIRSEP;
    FILE* f = std::fopen((file + name).c_str(), "rb");
    if (!f) continue;
    uint8_t header[kNetmailHeaderSize];
    bool whole = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    if (!whole) continue;
    NetmailHeader h;
    unpack_netmail_header(header, &h);
    // get_text forced byte 71 to NUL, so at most 71 subject characters are compared.
    std::string subject(h.subject, strnlen(h.subject, sizeof h.subject));
    // One leading "^" is dropped, so subjects "^C:\out\a.zip" and "C:\out\a.zip" both match
    // "C:\out\a.zip". The comparison is exact and case-sensitive.
    if (!subject.empty() && subject[0] == '^') subject.erase(0, 1);
    if (subject == path) return true;
  }
  return false;
}

void ReportNetmailResult(int code) {
  // Success only prints "Finished" and logs nothing. A code not listed here is ignored without
  // output.
  switch (code) {
    case NETMAIL_OK:
      od_printf("`bright cyan`Finished\r\n");
      break;
    case NETMAIL_GENERAL_FAILURE:
      core::report_error("IBBS ERROR: General Failure", "`Bright red`IBBS ERROR: General Failure\n\r");
      break;
    case NETMAIL_BAD_PARAMETER:
      core::report_error("IBBS ERROR: Bad Parameter", "`Bright red`IBBS ERROR: Bad Parameter\n\r");
      break;
    case NETMAIL_NO_MEMORY:
      core::report_error("IBBS ERROR: Not enough memory", "`Bright red`IBBS ERROR: Not enough memory\n\r");
      break;
    case NETMAIL_MISSING_DIR:
      core::report_error("IBBS ERROR: Missing NetMail Directory",
                         "`Bright red`IBBS ERROR: Missing NetMail Directory\n\r");
      break;
    default:
      break;
  }
}

}  // namespace gamesdk
