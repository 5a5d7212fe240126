// Named screens (files and scrambled screen libraries) and the small
// prompts every part of the program uses.
#pragma once

#include <string>

namespace core {

// Shows the richest form of a named screen the caller can see: .RIP, .ANS,
// .ASC files in the data directory, or an entry in QAX_RIP.ART, QAX_ANS.ART,
// QAX_ASC.ART. Returns non-zero when something was shown.
int show_screen(const char* name);

// The question window "Make your choice". The lines are colour texts (colour
// names between back-quotes; nothing else is interpreted, values are put in
// beforehand). keys: the accepted characters in capitals ("\r" or "\n" for
// Enter), or "ANY". lower: 0 for the window in the middle, non-zero at the
// bottom. Returns the key, as a capital when it is a letter.
char question_window(const std::string& first, const std::string& second, const char* keys, int lower);

// Asks for a line of at most max_length characters (codes 32 to 127): for
// ANSI and RIP callers in a "Make your choice" window (prompt on its first
// line, input on its second), for others below the prompt, the screen saved
// and restored around it. The prompt is a colour text.
void input_window(const char* prompt, char* buffer, int max_length);

// A prompt of the plain layout starts a line of its own: a line end when
// the cursor is not at the start of a line.
void start_own_line();

// Waits for a key; letters come back as capitals.
int wait_key();
// "< Press any key to continue >" and a key.
void press_any_key();
// Clears the screen (RIP callers also get the QAX_KEYS screen).
void screen_clear();

// ---- screen libraries
// The fixed byte offset the libraries are built with.
constexpr unsigned char kLibraryOffset = 238;
constexpr size_t kLibraryLineMax = 263;
constexpr size_t kLibraryNameMax = 15;

// A plain line as stored in a library (reverse, swap the first four bytes in
// pairs, shift every byte), and back (shift back, swap, reverse, drop
// trailing blanks). Lines of RIP and ANSI libraries keep their own "\r\n"
// inside the scrambled text (the shift makes them ordinary bytes); lines of
// the plain-text library have none and get "\r\n" when shown. Every stored
// line ends with a real line end in the file.
std::string scramble_line(const std::string& plain);
std::string unscramble_line(const std::string& stored);
// Library file name of a kind: "RIP", "ANS" or "ASC" -> "QAX_ANS.ART" etc.
std::string library_name(const char* kind);
// True when a plain line can be stored: no byte of it turns into NUL, CR or LF.
bool line_storable(const std::string& plain);
// Looks `name` up in the library of `kind` and shows it. Returns 1 when found.
int show_library_screen(const char* name, const char* kind);

}  // namespace core
