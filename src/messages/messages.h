// Player messages: the message buffer, the message files, sending with
// quoting, reading page by page with replies, the editor's pop-up menu and
// colour help, and the line editor for callers without ANSI.
//
// Their state lives in a messages::Context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/halt.h"
#include "core/league_file.h"
#include "messages/records.h"
#include "players/players.h"

namespace messages {

// The state of the messages subsystem for one run; the program owns one.
struct Context {
  explicit Context(players::Context& players_ctx) : players(&players_ctx) {}
  const core::LeagueState& league() const { return players->league(); }

  players::Context* players;  // the sender, the recipient looked up, the roster
  // One text buffer shared by the editors, quoting and the reader: a
  // NUL-terminated text of at most kMessageBufferSize - 1 characters. The
  // reader leaves the text of the message last read in it, so that a reply
  // can quote it.
  char buffer[kMessageBufferSize] = {};
};

// The text in the buffer (up to its first NUL; never past the buffer's end).
size_t message_length(const Context& ctx);
void clear_message_buffer(Context& ctx);
// Puts text into the buffer, cut to kMaxMessageText characters.
void set_message_text(Context& ctx, const char* text, size_t length);

// ---- sending and reading
enum class SendMode {
  kNew,    // asks for the recipient first (main menu)
  kReply,  // the recipient is the looked-up player; offers to quote the buffer
};
// Halts when the player file cannot be read while the recipient is chosen.
core::Halt send_message(Context& ctx, SendMode mode);
// The ANSI editor in its frame (columns 4-76, rows 9-23) on the message
// buffer, with the editor menu on Ctrl-Z and Escape.
void edit_message_in_box(Context& ctx);

// Shows the waiting messages of the current player,
// page by page, offering a reply to each. A reading copy left by a reading
// that did not end (the caller hung up, the node died) is shown first. Each
// message is removed from the reading copy once the caller has seen its
// last page, and not before; the copy is removed when all are shown.
core::Halt read_messages(Context& ctx);
// One message: the screen, the sender's header and the whole text, 15 rows
// a page; ends with the press-any-key line after the last page.
void show_message(const Context& ctx, const PlayerMessage& msg);

// The BBS a player belongs to. A player who joined before the league file
// existed keeps BBS number 0 until his next visit or the next maintenance:
// he is a player of this BBS.
int16_t home_bbs(const core::LeagueState& league, int16_t bbs_number);

// The paths of a player's message file ("<data dir>12.MSG"), its reading
// copy ("12.TMP"), the scratch file the reading copy is rewritten through
// ("12.TM$") and the outbound league message file of a BBS
// ("<data dir>OUT/QAX_FC_M.3").
std::string player_message_path(int16_t record_number);
std::string player_message_temp_path(int16_t record_number);
std::string player_message_scratch_path(int16_t record_number);
std::string outbound_league_message_path(int16_t bbs_number);

// Appends one packed record to a shared message file (created when
// missing) in a single write while holding the file exclusively. Returns 0,
// or -1 when the file could not be opened or written (nothing is shown or
// logged here; the caller reports). Safe against a reader renaming the file
// at the same moment: the record always lands in a file a reader will see.
int append_message_record(const std::string& path, const std::string& record);
// The same, telling `before_write` which file (its identity) and at which
// offset the record goes, while the file is held and before a byte of it
// is written; when it returns false nothing is written (-1).
using BeforeAppend = bool (*)(void* context, const plat::FileId& file, long long offset);
int append_message_record(const std::string& path, const std::string& record, BeforeAppend before_write, void* context);

// ---- quoting
// The most a quote may take in a reply: the rest of the buffer is kept for
// the reply itself, as much as the line editor can write (15 lines of 75)
// and the line end between quote and reply.
constexpr size_t kReplyRoom = 15 * 75 + 2;
constexpr size_t kMaxQuote = kMaxMessageText - kReplyRoom;

// Rewrites the buffer as a quote of itself: every line gets ">" in front;
// lines end as they ended (split on line feed only; a carriage return is an
// ordinary character). When the quote is longer than `limit` characters, the
// lines that do not fit are left out (a first line longer than the limit is
// cut instead). With crlf_editor the length is counted as the full-screen
// editor stores the text, every line end a carriage return and line feed.
// Returns true when the quote was cut.
bool quote_message_buffer(Context& ctx, size_t limit = kMaxMessageText, bool crlf_editor = false);

// ---- editor aids (for the door library's multi-line editor)
// Offers the editor's pop-up menu and acts on it: returns 1 to end editing
// (Save, or Abort, which empties the whole buffer), 0 to go on.
int editor_key_callback(Context& ctx);
// The same, in the form OdMultiEditOptions::menu_callback takes (the
// context is the messages::Context).
int editor_menu_callback(void* context);
// The pop-up menu alone: 'S', 'A', 'C', '?', or 0 when it was closed.
char editor_help_menu();
// The colour help window; restores the screen beneath when a key is pressed.
void colour_help_screen();

// ---- line editor (callers without ANSI)
// Numbered lines typed key by key with word wrap, Tab, Backspace and Delete
// (erases the line). Ctrl-Z, Ctrl-K or Escape ends editing; Ctrl-C aborts.
// Fills the message buffer and returns the number of lines, or 0 when the
// caller aborted. A width above 80 or below 2 is taken as 80.
int line_editor(Context& ctx, int width, int max_lines);

}  // namespace messages
