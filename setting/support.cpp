#include "support.h"

#include "configure.h"

const char* dummy_pixmap_xpm[] = {
    "1 1 1 1",
    "  c None",
    " ",
};

GtkWidget* create_dummy_pixmap(GtkWidget* /*widget*/)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_xpm_data(dummy_pixmap_xpm);
    if (pixbuf == nullptr)
        g_error("Couldn't create replacement pixmap.");
    GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return image;
}

GtkWidget* create_pixmap(GtkWidget* widget, const gchar* filename)
{
    if (filename == nullptr || filename[0] == '\0')
        return create_dummy_pixmap(widget);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(app_file(filename).c_str(), nullptr);
    if (pixbuf == nullptr)
        return create_dummy_pixmap(widget);
    GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return image;
}
