#include "interface.h"

#include "applet-widget.h"
#include "callbacks.h"
#include "configure.h"
#include "desktop.h"

#include <string>

GdkPixbuf* gdkpixmap_rightbutton_on = nullptr;
GtkWidget* pixmap_rightbutton = nullptr;

GtkWidget* create_applet_widget(const char* name)
{
    GtkWidget* applet = applet_widget_new(name);
    // the tray shows the theme's icon; the picture below where there is none
    applet_widget_set_icon_name(applet, "velmorax-rightbutton");

    const std::string picture = app_file("velmorax_rightbutton_on.xpm");
    gdkpixmap_rightbutton_on = gdk_pixbuf_new_from_file(picture.c_str(), nullptr);
    pixmap_rightbutton =
        gdkpixmap_rightbutton_on ? gtk_image_new_from_pixbuf(gdkpixmap_rightbutton_on) : gtk_image_new();

    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(button), pixmap_rightbutton);
    g_signal_connect(button, "clicked", G_CALLBACK(on_button_clicked), nullptr);
    // a settings file closed to this user is said over the applet
    applet_widget_set_tooltip(applet, rightbutton_access_note().c_str());
    gtk_widget_show(button);
    gtk_widget_show(pixmap_rightbutton);
    g_signal_connect(applet, "delete_event", G_CALLBACK(on_applet_delete_event), nullptr);
    applet_widget_add(applet, button);
    return applet;
}
