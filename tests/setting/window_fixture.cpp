/*
 * Walks the widget tree under wnd_main depth first to look widgets up by name, and drains the GTK
 * loop without blocking; wnd_main must be built before a lookup.
 */
#include "window_fixture.h"

#include "interface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace settingtest {

void find_all(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    out.push_back(w);
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w), [](GtkWidget* c, gpointer d) { find_all(c, *static_cast<std::vector<GtkWidget*>*>(d)); },
            &out);
}

GtkWidget* widget_named(const char* name)
{
    std::vector<GtkWidget*> all;
    find_all(wnd_main, all);
    // With duplicate names the first in tree order wins.
    for (GtkWidget* w : all)
        if (strcmp(gtk_widget_get_name(w), name) == 0)
            return w;
    ADD_FAILURE() << "no widget " << name;
    return nullptr;
}

void pump()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

}  // namespace settingtest
