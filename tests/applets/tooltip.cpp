/*
 * Finds out what a tooltip says by two routes: inside this process it walks GTK's toplevels down
 * to a label, and for a separate program it looks at that program's X windows. The in-process
 * state moves on as events are handled, so callers run pump_gtk() before each look.
 */
#include "tooltip.h"

#include "as_user.h"

#include <gdk/gdkx.h>

namespace vlxtest {

namespace {

GtkWidget* find_label(GtkWidget* w)
{
    if (GTK_IS_LABEL(w))
        return w;
    // Depth first, stopping at the first label found; null if the tree has none.
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k && !found; k = k->next)
            found = find_label(GTK_WIDGET(k->data));
        g_list_free(kids);
    }
    return found;
}

}  // namespace

std::optional<std::string> shown_tooltip()
{
    std::optional<std::string> text;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(w))
            continue;
        if (GtkWidget* label = find_label(w))
            text = gtk_label_get_text(GTK_LABEL(label));
    }
    g_list_free(all);
    return text;
}

std::string tooltip_of(GtkWidget* widget)
{
    gchar* t = gtk_widget_get_tooltip_text(widget);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

void pump_gtk()
{
    // The round trip brings in events the server has already produced, so that the loop below sees
    // them.
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

Placed on_screen(GtkWidget* widget)
{
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A widget without its own window reports its parent's origin, so its offset is added. Origin
    // 100,50 with a 20x20 allocation at 10,5 gives the middle 120,65.
    if (!gtk_widget_get_has_window(widget))
        x += a.x, y += a.y;
    return Placed{0, x + a.width / 2, y + a.height / 2, 1, 1};
}

bool tooltip_window_shown(Display* dpy, const std::string& name)
{
    for (Window w : root_children_with_class(dpy, name)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable && a.override_redirect)
            return true;
    }
    return false;
}

std::vector<std::string> as_user_outside(const std::string& program)
{
    return as_user(NOBODY_UID, NOGROUP_GID, {NOGROUP_GID}, {program});
}

void GroupSettingsFixture::SetUp()
{
    AppletFixture::SetUp();
    // The skip returns from here, leaving group null.
    if (!can_play_users())
        GTEST_SKIP() << "needs root with every user id to play a user outside the group";
    group = std::make_unique<SandboxGroup>("velmorax", SETTINGS_GID);
    settings_file_of_the_group(DefaultConfigData);
}

}  // namespace vlxtest
