// X errors on the toolkit's connection, in toolkit code: GDK's own trap,
// as a scope (which connection gets what is written in xerror.h).
#pragma once

#include <gdk/gdkx.h>

// While alive, X errors of display's requests are trapped by GDK and
// ignored, also those that arrive after the trap ends.
class GdkErrorTrap {
public:
    explicit GdkErrorTrap(GdkDisplay* display = gdk_display_get_default()) : display_(display)
    {
        gdk_x11_display_error_trap_push(display_);
    }
    ~GdkErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
    GdkErrorTrap(const GdkErrorTrap&) = delete;
    GdkErrorTrap& operator=(const GdkErrorTrap&) = delete;

private:
    GdkDisplay* display_;
};
