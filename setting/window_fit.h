// Where the settings window opens: a size that fits the work area of its
// monitor together with the window manager's frame, and the frame centred
// in that area. Plain maths over rectangles in the toolkit's pixels.
#pragma once

struct FitRect {
    int x, y, width, height;
};

// What the window manager's frame adds on each side of the window.
struct FitFrame {
    int left, right, top, bottom;
};

struct WindowFit {
    int frame_x, frame_y;  // top-left corner of the frame, in root coordinates
    int width, height;     // the window's own size, inside the frame
};

// The window's size is its natural size, cut to what the area leaves beside
// the frame, but never below its minimum. The frame is centred in the area;
// a frame larger than the area (a minimum that does not fit) keeps its
// top-left corner in the area, so that the title bar stays on the screen.
WindowFit fit_window(FitRect area, int natural_width, int natural_height, int min_width, int min_height,
                     FitFrame frame);

// True when frame lies wholly inside area and is centred in it, to within
// slack pixels each way.
bool frame_fits(FitRect area, FitRect frame, int slack);
