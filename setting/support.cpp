// The placeholder picture and the theme's marks of the settings window.
#include "support.h"

#include "desktop.h"

#include <cstring>

// The header reads one pixel wide, one high, one colour, one character per pixel; the space stands
// for None, so the single row is transparent.
const char* dummy_pixmap_xpm[] = {
    "1 1 1 1",
    "  c None",
    " ",
};

GtkWidget* create_dummy_pixmap(GtkWidget* /*widget*/)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_xpm_data(dummy_pixmap_xpm);
    // g_error aborts after logging, so the code below has a pixbuf.
    if (pixbuf == nullptr)
        g_error("Couldn't create replacement pixmap.");
    GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
    // The image holds its own reference, so ours is dropped here.
    g_object_unref(pixbuf);
    return image;
}

GtkWidget* create_pixmap(GtkWidget* widget, const gchar* filename)
{
    if (filename == nullptr || filename[0] == '\0')
        return create_dummy_pixmap(widget);
    // No error is asked for: a missing file and one that cannot be decoded both end in the
    // placeholder.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(app_file(filename).c_str(), nullptr);
    if (pixbuf == nullptr)
        return create_dummy_pixmap(widget);
    GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return image;
}

void use_theme_png_marks()
{
    GtkSettings* settings = gtk_settings_get_default();
    gchar* theme = nullptr;
    if (settings)
        g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    // The match is exact, so "Adwaita-dark" keeps its own marks. Without settings theme stays null
    // and the result is false.
    const bool builtin = theme && std::strcmp(theme, "Adwaita") == 0;
    // g_object_get returned a copy that we own, so it is freed only after the comparison.
    g_free(theme);
    if (!builtin)
        return;
    static const char css[] =
        "check:checked { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
        "check-symbolic.symbolic.png\")); }\n"
        "check:indeterminate, radio:indeterminate { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/"
        "libgtk/theme/Adwaita/assets/dash-symbolic.symbolic.png\")); }\n"
        "radio:checked { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
        "bullet-symbolic.symbolic.png\")); }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, css, -1, nullptr))
        // above the theme, which GTK puts at the settings' level; application
        // and user CSS still win
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
    // Once added, the screen holds its own reference; after a failed load this frees the provider.
    g_object_unref(provider);
}
