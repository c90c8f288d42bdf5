// Which installed size of a theme icon to draw it from: plain logic over
// the sizes an icon theme lists, no toolkit needed.
#pragma once

#include <vector>

// sizes: the icon's fixed sizes in pixels, with -1 standing for its
// scalable form (as the icon theme lists them). For a picture of want
// pixels: the smallest fixed size not below want, so that a picture is
// only ever scaled down; else 0 for the scalable form, when there is one;
// else the largest fixed size (the only case that scales up). -1 when the
// icon has no size at all.
int icon_source_size(const std::vector<int>& sizes, int want);
