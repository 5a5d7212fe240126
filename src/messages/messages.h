// Player messages: the message buffer, the message files, sending with
// quoting, reading page by page with replies, the editor's pop-up menu and
// colour help, and the line editor for callers without ANSI.
//
// The global state lives in g_messages; reset_message_state() empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messages/records.h"

// One text buffer shared by the editors, quoting and the reader: a
// NUL-terminated text of at most kMessageBufferSize - 1 characters. The
// reader leaves the text of the message last read in it, so that a reply
// can quote it.
struct MessageState {
  char buffer[kMessageBufferSize] = {};
};

extern MessageState g_messages;
void reset_message_state();

// The text in the buffer (up to its first NUL; never past the buffer's end).
size_t message_length();
void clear_message_buffer();
// Puts text into the buffer, cut to kMaxMessageText characters.
void set_message_text(const char* text, size_t length);

// ---- sending and reading
enum class SendMode {
  kNew,    // asks for the recipient first (main menu)
  kReply,  // the recipient is g_players.looked_up; offers to quote the buffer
};
void send_message(SendMode mode);
// The ANSI editor in its frame (columns 4-76, rows 9-23) on the message
// buffer, with the editor menu on Ctrl-Z and Escape.
void edit_message_in_box();

// Shows the waiting messages of the current player (g_players.current),
// page by page, offering a reply to each; shown messages are deleted.
void read_messages();

// The paths of a player's message file ("<data dir>12.MSG"), its reading
// copy ("12.TMP") and the outbound league message file of a BBS
// ("<data dir>OUT/QAX_FC_M.3").
std::string player_message_path(int16_t record_number);
std::string player_message_temp_path(int16_t record_number);
std::string outbound_league_message_path(int16_t bbs_number);

// Appends one packed record to a shared message file (created when
// missing) in a single write while holding the file exclusively. Returns 0,
// or -1 when the file could not be opened or written (nothing is shown or
// logged here; the caller reports). Safe against a reader renaming the file
// at the same moment: the record always lands in a file a reader will see.
int append_message_record(const std::string& path, const std::string& record);

// ---- quoting
// Rewrites the buffer as a quote of itself: every line gets ">" in front;
// lines end as they ended (split on line feed only; a carriage return is an
// ordinary character). When the quote does not fit the buffer, the lines
// that do not fit are left out (a first line longer than the whole buffer
// is cut instead).
void quote_message_buffer();

// ---- editor aids (for the door library's multi-line editor)
// Offers the editor's pop-up menu and acts on it: returns 1 to end editing
// (Save, or Abort, which empties the whole buffer), 0 to go on.
int editor_key_callback();
// The same, in the form OdMultiEditOptions::menu_callback takes.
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
int line_editor(int width, int max_lines);
