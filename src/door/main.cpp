// QAX_FC: the door program.
#include "door/app.h"

int main(int argc, char** argv) { door::door_main(door::join_command_line(argc, argv)); }
