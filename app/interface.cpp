#include "interface.h"

#include "applet-widget.h"
#include "callbacks.h"
#include "configure.h"
#include "desktop.h"

#include <string>

GtkWidget* create_applet_widget(const char* name)
{
    GtkWidget* applet = applet_widget_new(name);
    // the tray shows the theme's icon; the picture below where there is none
    applet_widget_set_icon_name(applet, "velmorax-touch");

    // a logo that cannot be loaded leaves the button without a picture
    const std::string logo = app_file("velmorax_logo_small.xpm");
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(logo.c_str(), nullptr);
    GtkWidget* pixmap_logo = picture ? gtk_image_new_from_pixbuf(picture) : gtk_image_new();
    if (picture)
        g_object_unref(picture);

    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(button), pixmap_logo);
    g_signal_connect(button, "clicked", G_CALLBACK(on_button_clicked), nullptr);
    // a settings file closed to this user is said over the applet
    applet_widget_set_tooltip(applet, app_access_note().c_str());
    gtk_widget_show(button);
    gtk_widget_show(pixmap_logo);
    applet_widget_add(applet, button);
    return applet;
}
