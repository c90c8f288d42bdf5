// The program directory: where the running program was started from, and
// so where it finds its pictures, cursor files and sibling programs.
#pragma once

#include <string>

// Sets App_Path to the directory part of input, "/" included.
void get_app_path(const char* input);

// Sets App_Path to the directory of the running executable as the kernel
// has it (/proc/self/exe), so that a program started through a symlink in
// another directory still finds its siblings. Where that cannot be read, or
// its directory does not fit, from argv0 as get_app_path does.
void find_app_path(const char* argv0);

// App_Path followed by name: a sibling program, picture or cursor file.
std::string app_file(const char* name);
