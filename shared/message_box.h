// A message for the user, printed instead of shown in a dialog.
#pragma once

// Prints "title : message" and a line feed on standard output.
void message_box(const char* message, const char* title, int width, int height);
