// The multi-line editor's menu and the colour help screen.
#include <cctype>
#include <memory>

#include "doorlib/opendoor.h"
#include "messages/messages.h"

namespace messages {

// The pop-up returns the chosen item's position, which indexes kLetters from 1: item 3 gives
// kLetters[2], 'C'. Any value outside 1 to 4 gives 0.
char editor_help_menu() {
  static const char kLetters[] = "SAC?";
  int item = od_popup_menu("Editor Help (Use NumPad or Arrows)",
                           " /^S Save Message | /^A Abort Message | /^C Color Help | /^? Display Help ", 1, 1, 1, 1);
  if (item < 1 || item > 4) return 0;
  return kLetters[item - 1];
}

int editor_key_callback(Context& ctx) {
  // The cast to unsigned char keeps a negative char value out of toupper. 0 and '?' both reach the
  // default case, so editing goes on with nothing else done.
  switch (std::toupper(static_cast<unsigned char>(editor_help_menu()))) {
    case 'S':
      return 1;
    case 'A':
      // The buffer is emptied before 1 is returned, so ending by Abort leaves no text behind.
      clear_message_buffer(ctx);
      return 1;
    case 'C':
      // After the help screen has restored the screen, 0 lets the caller go on editing.
      colour_help_screen();
      return 0;
    default:
      return 0;
  }
}

// The pointer is cast without any check, so it must point to a messages::Context.
int editor_menu_callback(void* context) { return editor_key_callback(*static_cast<Context*>(context)); }

void colour_help_screen() {
  // The screen is saved before it is cleared, so that it can be put back once the help is closed.
  od::ScreenBuffer saved = od::new_screen_buffer();
  od_save_screen(saved.get());
  od_clr_scr();
  void* window = od_window_create(3, 2, 77, 19, "Color Help Screen", 2, 10, 2, 0);
  // The window goes however this is left (a caller who hangs up meanwhile).
  std::unique_ptr<void, bool (*)(void*)> close_window(window, od_window_remove);

  // While '~' marks colour names, backquotes print as plain characters, which shows the caller the
  // `name` form to type.
  od_control.colour_delimiter = '~';
  od_set_cursor(3, 5);
  od_printf(
      "   ~Bright Green~If you want to use ~Red~C~Blue~O~Bright White~L~Yellow~O~Cyan~R~MAGENTA~S~Bright Green~"
      " in your messages, just enclose the ");
  od_set_cursor(4, 5);
  od_printf(" ~bright green~following color names in back-quotes (e.g. `red`) within your message.");
  od_set_cursor(5, 5);
  od_printf("  ~bright green~To use the background colors or modifiers, use the following format");
  od_set_cursor(6, 5);
  od_printf("          ~Bright green~`[Modifier] [Foreground] on [Modifier] [Background]`.");

  // From here backquotes mark the colours, so a tilde would print as a plain character.
  od_control.colour_delimiter = '`';
  od_set_cursor(9, 12);
  od_printf("`bright green`%-25s", "Foreground Colors");
  od_set_cursor(9, 47);
  od_printf("`bright green`%-25s", "Background Colors");
  od_set_cursor(10, 5);
  od_printf("`bright Black`%-10s`Blue`%-10s`Green`%-10s``", "  Black", "  Blue", "  Green");
  od_set_cursor(10, 40);
  od_printf("`white on black`%-10s`white on blue`%-10s`white on green`%-10s``", "  Black", "  Blue", "  Green");
  od_set_cursor(11, 5);
  od_printf("`Cyan`%-10s`red`%-10s`Magenta`%-10s``", "  Cyan", "  Red", "  Magenta");
  od_set_cursor(11, 40);
  od_printf("`white on Cyan`%-10s`white on red`%-10s`white on Magenta`%-10s``", "  Cyan", "  Red", "  Magenta");
  od_set_cursor(12, 5);
  od_printf("`brown`%-10s`white`%-10s`yellow`%-10s``", "  Brown", "  White", "  Yellow");
  od_set_cursor(12, 40);
  od_printf("`white on brown`%-10s`black on white`%-10s``", "  Brown", "  White");
  od_set_cursor(14, 12);
  od_printf("`bright green`Color Modifiers");
  od_set_cursor(15, 5);
  od_printf("  `Bright green`Bright    `Dark green`Dark    `Green on Flashing`Flashing``");

  // This switches back to '~', so the backquoted examples print literally next to the colours they
  // produce.
  od_control.colour_delimiter = '~';
  od_set_cursor(14, 49);
  od_printf("~bright green~%-20s", "Some Examples");
  od_set_cursor(15, 40);
  od_printf("~blue on grey~`Blue on grey`~~ ~bright red on blue~`Bright red on blue`~~");
  od_set_cursor(16, 40);
  od_printf("  ~bright white on flashing red~`Bright white on flashing red`~~");

  od_control.colour_delimiter = '`';
  od_set_cursor(18, 22);
  od_printf("`dark green`< `bright green`Press any key to continue`dark green` >");
  od_get_key(true);
  // The window is removed here, before the saved screen is restored, rather than when the scope
  // ends.
  close_window.reset();
  od_restore_screen(saved.get());
}

}  // namespace messages
