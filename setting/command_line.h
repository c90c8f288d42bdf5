// vlx_setting run with options: every setting read and written from a
// shell, with no window. The keys and their checks are setting_keys; this
// is the thin front end that reads the files, writes them by the same
// locked update as Apply and acts on what it wrote as Apply does.
#pragma once

// Exit statuses of the command line.
inline constexpr int COMMAND_OK = 0;       // done
inline constexpr int COMMAND_REFUSED = 1;  // a key or value refused: nothing written
inline constexpr int COMMAND_ERROR = 2;    // a file could not be read or written

// -1 when argv[1] is none of the command line's options (the window opens
// then); otherwise runs the command and returns its exit status:
//   --get [KEY...]          each value on a line of its own; no KEY: every
//                           setting as KEY=VALUE
//   --set KEY=VALUE...      all checked first, then written in one update;
//                           with a display, acted on as Apply acts (the
//                           pointer, the right-button applet, the libinput
//                           matrix)
//   --help                  the usage
// App_Path and the translations are to be set up before.
int run_command_line(int argc, char* argv[]);
