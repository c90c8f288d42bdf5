// A path's two parts, the directory and the name in it: the one split that
// the file watches, the safe rewrites and the access checks all use. Plain
// text, no file is looked at.
#pragma once

#include <string>

// The directory part of path ("." for a bare name, "/" for the root's).
std::string directory_of(const std::string& path);

// What follows the last slash of path: all of a bare name, "" when path
// ends in a slash.
std::string name_of(const std::string& path);
