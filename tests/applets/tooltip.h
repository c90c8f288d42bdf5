// What an applet says in its tooltip, as the user sees it: the tooltip
// window of this process and its text, or, for a program of its own, its
// tooltip window on the screen.
#pragma once

#include "applet_fixture.h"
#include "as_user.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace vlxtest {

// The text of the tooltip window this process shows now, or nothing.
std::optional<std::string> shown_tooltip();

// The tooltip text widget has, or empty.
std::string tooltip_of(GtkWidget* widget);

// Lets GTK handle what is pending.
void pump_gtk();

// The middle of widget on the screen, as a Placed of one pixel.
Placed on_screen(GtkWidget* widget);

// True while a program with the class name shows a tooltip: a viewable
// override-redirect window of its own on the root.
bool tooltip_window_shown(Display* dpy, const std::string& name);

// A user outside the settings group: nobody, with no group but nogroup.
std::vector<std::string> as_user_outside(const std::string& program);

// An applet test with the settings file as the package makes it: the
// defaults, root's, of the group velmorax (a line of the sandbox's
// /etc/group), mode 0660. Skips where this process cannot play a user
// outside that group.
class GroupSettingsFixture : public AppletFixture<> {
protected:
    void SetUp() override;
    std::unique_ptr<SandboxGroup> group;
};

}  // namespace vlxtest
