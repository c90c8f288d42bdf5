// The root window's pointer: the standard one, or hidden behind the
// cursor files in the program directory.
#pragma once

// Restore the standard root pointer / hide it with the cursor files in
// App_Path, through xsetroot. Each waits a moment (at most 2 s) for its
// xsetroot, so that changes made one after the other land in that order.
void setCursorEnable();
void setCursorDisable();
