/*
 * Turns an icon name into pictures of an exact pixel size, as a cairo surface for drawing or as a
 * list of pixbufs. Both paths first check that the theme has the icon, then go through
 * load_pixels, which asks icon_source_size which installed size to read and rescales the result
 * where needed. All lookups share one GtkIconTheme, set up on first use.
 */
#include "theme-icon.h"

#include "desktop.h"
#include "icon_size.h"

#include <string>
#include <vector>

namespace {

// The icon theme, which also looks beside the programs: in the share
// directory of their prefix (<prefix>/lib/velmorax/../../share/icons), for
// prefixes the desktop does not search, and in the build tree's
// (build/bin/../share/icons).
GtkIconTheme* icon_theme()
{
    static GtkIconTheme* theme = nullptr;
    if (!theme) {
        theme = gtk_icon_theme_get_default();
        for (const char* rel : {"../../share/icons", "../share/icons"}) {
            std::string dir = app_file(rel);
            if (g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR))
                gtk_icon_theme_append_search_path(theme, dir.c_str());
        }
    }
    return theme;
}

std::vector<int> sizes_of(GtkIconTheme* theme, const char* icon_name)
{
    std::vector<int> sizes;
    gint* listed = gtk_icon_theme_get_icon_sizes(theme, icon_name);
    // GTK ends the list with a zero; the -1 of a scalable form is nonzero and so is kept.
    for (gint* s = listed; s && *s; ++s)
        sizes.push_back(*s);
    g_free(listed);
    return sizes;
}

// The icon pixels square: from the chosen installed size, scaled down to
// pixels where it is larger.
GdkPixbuf* load_pixels(const char* icon_name, int pixels)
{
    GtkIconTheme* theme = icon_theme();
    const int source = icon_source_size(sizes_of(theme, icon_name), pixels);
    if (source < 0)
        return nullptr;
    // A source of 0 means that only the scalable form will do, so it is rendered straight at the
    // wanted size; a fixed size is loaded with SVG ruled out.
    GdkPixbuf* picture = source > 0
                             ? gtk_icon_theme_load_icon(theme, icon_name, source, GTK_ICON_LOOKUP_NO_SVG, nullptr)
                             : gtk_icon_theme_load_icon(
                                   theme, icon_name, pixels,
                                   GtkIconLookupFlags(GTK_ICON_LOOKUP_FORCE_SVG | GTK_ICON_LOOKUP_FORCE_SIZE), nullptr);
    if (!picture)
        return nullptr;
    // The theme may hand back another size than the one asked for, so the picture itself is
    // measured.
    if (gdk_pixbuf_get_width(picture) != pixels || gdk_pixbuf_get_height(picture) != pixels) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, pixels, pixels, GDK_INTERP_HYPER);
        g_object_unref(picture);
        picture = scaled;
    }
    return picture;
}

}  // namespace

bool theme_icon_exists(const char* icon_name)
{
    return icon_name && *icon_name && gtk_icon_theme_has_icon(icon_theme(), icon_name);
}

cairo_surface_t* load_theme_icon(const char* icon_name, int edge, int scale, GdkWindow* window)
{
    if (!theme_icon_exists(icon_name) || edge <= 0 || scale <= 0)
        return nullptr;
    // An edge of 24 at scale 2 loads 48 pixels, which the surface shows as 24.
    GdkPixbuf* picture = load_pixels(icon_name, edge * scale);
    if (!picture)
        return nullptr;
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(picture, scale, window);
    g_object_unref(picture);
    return surface;
}

GList* theme_icon_list(const char* icon_name)
{
    GList* list = nullptr;
    if (!theme_icon_exists(icon_name))
        return nullptr;
    for (int size : {16, 32, 48, 64})
        if (GdkPixbuf* picture = load_pixels(icon_name, size))
            list = g_list_append(list, picture);
    return list;
}
