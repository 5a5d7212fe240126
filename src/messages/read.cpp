// Reading the waiting messages, with replies.
//
// The reader renames N.MSG to N.TMP (its reading copy) while it holds the
// file, so that messages arriving meanwhile start a new N.MSG. It holds the
// reading copy for the whole reading, so no other node reads it at the same
// time, and takes each message out of it once the caller has seen it: a
// reading cut off by a hang-up or a killed node leaves exactly the messages
// not yet seen, and the next reading shows them first.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/league_file.h"
#include "core/report.h"
#include "core/screens.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

namespace messages {

namespace {

void report_open_failure() {
  core::report_error("ERROR: Couldn't open the Player's .MSG file",
                     "`bright red`ERROR: Couldn't open the Player's .MSG file\n\r");
}

core::Halt reply(Context& ctx) {
  players::RosterEntry& to = ctx.players->looked_up;
  if (home_bbs(ctx.league(), to.bbs_number) == ctx.league().this_bbs_number) {
    // A local sender is found again by handle: he may have been deleted.
    std::string wanted = core::field_text(to.handle, sizeof to.handle);
    to.handle[0] = '\0';
    if (core::Halt halt = players::load_roster(*ctx.players, players::RosterOrder::kWealth)) return halt;
    bool found = false;
    for (const players::RosterEntry& e : ctx.players->roster) {
      if (core::iequals(core::field_text(e.handle, sizeof e.handle), wanted)) {
        to = e;
        found = true;
      }
    }
    if (!found) {
      core::question_window("The user was not found in the database, unable to respond.", "Press any key to continue",
                            "ANY", 0);
      return core::Halt();
    }
  }
  return send_message(ctx, SendMode::kReply);
}

// The reading copy of one player's messages, held by this node.
class Reading {
 public:
  Reading(Context& ctx, int16_t number, int handle)
      : ctx_(ctx),
        number_(number),
        handle_(handle),
        temp_(player_message_temp_path(number)),
        scratch_(player_message_scratch_path(number)) {
    // A scratch file left by a node that died while rewriting the copy.
    if (plat::file_exists(scratch_)) plat::remove_file(scratch_);
    char chunk[4096];
    long n;
    while ((n = core::share_read(handle_, chunk, sizeof chunk)) > 0) data_.append(chunk, static_cast<size_t>(n));
  }
  // A reading that ends early (the door ends while a message is shown)
  // leaves the copy as it is.
  ~Reading() { core::share_close(handle_); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  // Shows the messages one by one, each followed by the reply question.
  core::Halt show_all() {
    size_t pos = 0;
    ByteReader in = [this, &pos](void* buffer, size_t n) -> long {
      size_t k = std::min(n, data_.size() - pos);
      std::memcpy(buffer, data_.data() + pos, k);
      pos += k;
      return static_cast<long>(k);
    };
    for (;;) {
      PlayerMessage msg;
      MessageRead r = read_player_message(in, &msg);
      if (r == MessageRead::kEnd) break;
      if (r == MessageRead::kDamaged) {
        core::report_error("ERROR: Damaged record in the Player's .MSG file, rest skipped",
                           "\n\r`bright red`ERROR: The rest of the Player's %d.MSG file is damaged and was skipped\n\r",
                           number_);
        core::press_any_key();
        break;
      }
      players::RosterEntry& from = ctx_.players->looked_up;
      from = players::RosterEntry();
      core::set_field(from.handle, sizeof from.handle, msg.sender_handle);
      core::set_field(from.real_name, sizeof from.real_name, msg.sender_real_name);
      from.bbs_number = msg.sender_bbs;
      set_message_text(ctx_, msg.text.data(), msg.text.size());

      show_message(ctx_, msg);
      drop_shown(pos);
      char k = core::question_window(
          "`cyan`Do you want to reply to this message (`bright cyan`y`cyan`/`bright cyan`N`cyan`) ?", "", "YN\n\r", 0);
      if (k == 'Y') {
        if (core::Halt halt = reply(ctx_)) return halt;
      }
    }
    if (!removed_) plat::remove_file(temp_);
    return core::Halt();
  }

 private:
  // Takes the messages before `end` out of the reading copy. The rest goes
  // into a scratch file that then replaces the copy in one step, so the
  // copy is at every moment either the old or the new one, never half.
  void drop_shown(size_t end) {
    if (end >= data_.size()) {
      plat::remove_file(temp_);  // nothing left to show
      removed_ = true;
      return;
    }
    int h = core::share_open(scratch_, core::SH_RDWR | core::SH_CREATE);
    if (h < 0) return;  // the copy stays as it was: shown again after a hang-up
    long long rest = static_cast<long long>(data_.size() - end);
    bool ok = plat::truncate_handle(h, 0) &&
              core::share_write(h, data_.data() + end, static_cast<size_t>(rest)) == rest &&
              plat::rename_file(scratch_, temp_);
    if (!ok) {
      core::share_close(h);
      plat::remove_file(scratch_);
      return;
    }
    // The new copy is held before the old one is let go.
    core::share_close(handle_);
    handle_ = h;
  }

  Context& ctx_;
  int16_t number_;
  int handle_;
  std::string temp_;
  std::string scratch_;
  std::string data_;
  bool removed_ = false;
};

// Opens a file for this node alone and checks that it is still the file the
// path names (another node may have replaced or removed it meanwhile).
// Returns the handle, or -1 (a failure is shown unless the file is gone).
int hold(const std::string& path) {
  int h = core::share_open(path, core::SH_RDWR);
  if (h < 0) {
    if (plat::file_exists(path)) report_open_failure();
    return -1;
  }
  if (!plat::handle_is_path(h, path)) {
    core::share_close(h);
    return -1;
  }
  return h;
}

}  // namespace

core::Halt read_messages(Context& ctx) {
  int16_t number = ctx.players->current.record_number;
  std::string path = player_message_path(number);
  std::string temp = player_message_temp_path(number);

  // What a reading that did not end left unseen comes first.
  if (plat::file_exists(temp)) {
    int h = hold(temp);
    if (h < 0) return core::Halt();
    if (core::Halt halt = Reading(ctx, number, h).show_all()) return halt;
  }

  if (!plat::file_exists(path)) return core::Halt();
  // The file is held across the rename and the reading: an append that
  // started before the rename finishes first (and is read), one that comes
  // later starts a new message file.
  int h = hold(path);
  if (h < 0) return core::Halt();
  int renamed = plat::rename_no_replace(path, temp);
  if (renamed != 0) {
    core::share_close(h);
    // A reading copy that appeared meanwhile belongs to a reading on
    // another node, which shows this file after it.
    if (renamed < 0) report_open_failure();
    return core::Halt();
  }
  return Reading(ctx, number, h).show_all();
}

}  // namespace messages
