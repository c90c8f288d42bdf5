// The stand-in touch screens' panel behind the screen: mounted a little
// rotated or skewed, each axis with its own scale and offset, and each
// reading a few raw units off. The serial controller (vlx_touchctl) and the
// kernel device (vlx_uinput) read points of the screen through it, and the
// tests through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct PanelModel {
    double rotate_deg = 0, skew_deg = 0;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    int noise = 0;  // each axis off by up to this many raw units, at random
    std::mt19937 random{1};

    // The reading of the screen point (px, py): scale * rotate(px + tan(skew)
    // * py, py) + offset, rotated about the screen's origin, rounded, then
    // off by the noise, each axis clamped to 0..max.
    std::pair<int32_t, int32_t> read(double px, double py, int32_t max);
};

// The usage line of the parts, for a tool's --help.
inline constexpr const char* PANEL_PARTS = "[rotate DEG] [skew DEG] [scale SX SY] [offset OX OY] [noise N] [seed S]";

// Sets the parts named in words from index `from` on (each a name and its
// values, as PANEL_PARTS lists them) on *p, up to the first word that names
// no part, and returns that word's index. Parts not named stay. Throws
// std::runtime_error saying what is wrong (a missing or bad number, a skew
// of 45 degrees or more, noise that is no whole number from 0 to 1000);
// *p then stays as it was.
size_t read_panel_parts(const std::vector<std::string>& words, size_t from, PanelModel* p);

// A real number that is the whole word; throws std::runtime_error ("bad
// number 'W'") otherwise.
double panel_number(const std::string& word);
