// The touch map's own check, so that a reader can tell one writer's whole
// map from a text cut short or met halfway: the file is the map's text,
// then one line "#cksum CRC LENGTH" with what cksum(1) prints for the
// bytes before that line. Written in place, the file may keep after that
// line the tail of a longer map written before (a writer stopped before it
// cut the file); a reader takes the text before the first check line that
// holds, and nothing after it. Pure: no files here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The POSIX cksum CRC of bytes, their length folded in, as cksum(1) prints
// it.
uint32_t posix_cksum(std::string_view bytes);

// text (lines ending in a newline) and its check line after it.
std::string with_touch_map_check(std::string_view text);

enum class TouchMapCheck {
    whole,      // a check line holds for the text before it
    unchecked,  // no check line at all: a map of an older version, or one edited by hand
    torn,       // check lines, but none that holds: cut, half written or met halfway
};

// Finds the map's text in what a read of the file gave. whole: *text is the
// text before the first check line that holds; unchecked: all of
// file_text; torn: *text is empty.
TouchMapCheck find_checked_touch_map(std::string_view file_text, std::string* text);
