// Pop-up menu and multi-line editor.
#include "opendoor.h"

int od_popup_menu(const char*, const char*, int, int, int, unsigned) { return 0; }

int od_multiline_edit(char* buffer, unsigned buffer_size, OdMultiEditOptions*) {
  if (buffer && buffer_size > 0) buffer[0] = '\0';
  return 0;
}
