// Starting programs in the background, and the right-button applet as its
// setting asks.
#pragma once

// Starts program with argv (argv[0] first, null-terminated) in the
// background, never waited for and never left a zombie. A path without "/"
// is looked up on PATH. Returns false if it could not be started, after a
// line "<this program>: cannot start <program>: <reason>" on standard error.
bool spawn_background(const char* program, const char* const argv[]);

// Loads the settings file into MainConfigData, then starts vlx_rightbutton
// from App_Path when Right_Button is 1, or stops a running one otherwise.
// Where the file is missing the values held decide; where it is there but
// cannot be read (no permission, a lock that never let it be read whole)
// nothing is started or stopped.
void call_rightbutton();
