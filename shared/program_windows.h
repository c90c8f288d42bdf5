// Finding and stopping the sibling programs: each is known by a window
// that is a child of the root window, with the program's name as the
// resource name of its class hint.
#pragma once

// 1 if a child of the root window has app_name as its class hint's
// resource name, else 0 (also when the display cannot be opened).
int FindWindow(const char* app_name);

// Kills the X client of every child of the root window whose class hint
// has app_name as its resource name.
void KillWindow(const char* app_name);
