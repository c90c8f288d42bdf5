// Theme icons as the applet layer draws them: the installed size chosen
// for a picture (plain logic), and the pictures loaded from the build
// tree's hicolor icons at the sizes and scales a tray asks for, never from
// a smaller size and without loading an SVG renderer.
#include "testsupport.h"

#include "icon_size.h"
#include "theme-icon.h"

#include <gtk/gtk.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace vlxtest;

namespace {

TEST(IconSourceSize, SmallestNotBelowElseScalableElseLargest)
{
    const std::vector<int> installed{16, 22, 24, 32, 48, 64, 128, 256, -1};
    struct Row {
        std::vector<int> sizes;
        int want, source;
    };
    const Row rows[] = {
        {installed, 16, 16},  {installed, 24, 24}, {installed, 26, 32},    {installed, 40, 48},
        {installed, 96, 128}, {installed, 8, 16},  {installed, 300, 0},     // the SVG only past the largest PNG
        {{16, 24}, 48, 24},                                                 // no larger, no SVG: the largest
        {{-1}, 48, 0},        {{}, 48, -1},        {{48, 16, 32}, 20, 32},  // any order
    };
    for (const auto& r : rows)
        EXPECT_EQ(icon_source_size(r.sizes, r.want), r.source) << "want " << r.want;
}

class ThemeIcon : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        // the programs' directory: the icons are found beside it
        get_app_path(bin_path("vlx_app").c_str());
    }

    // The installed PNG of that size, as a pixbuf.
    static GdkPixbuf* installed(const char* icon, int size)
    {
        std::string path = bin_path("") + "/../share/icons/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/" + icon + ".png";
        return gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    }

    // The surface's pixels equal the pixbuf's (both with alpha).
    static bool same_pixels(cairo_surface_t* s, GdkPixbuf* p)
    {
        cairo_surface_t* from = gdk_cairo_surface_create_from_pixbuf(p, 1, nullptr);
        bool same = cairo_image_surface_get_width(s) == cairo_image_surface_get_width(from) &&
                    cairo_image_surface_get_height(s) == cairo_image_surface_get_height(from);
        for (int y = 0; same && y < cairo_image_surface_get_height(s); ++y)
            same = std::memcmp(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s),
                               cairo_image_surface_get_data(from) + y * cairo_image_surface_get_stride(from),
                               4 * cairo_image_surface_get_width(s)) == 0;
        cairo_surface_destroy(from);
        return same;
    }
};

TEST_F(ThemeIcon, InstalledSizeAtEachScaleSharpAndNeverFromASmallerOne)
{
    for (const char* icon : {"velmorax-touch", "velmorax-rightbutton"}) {
        ASSERT_TRUE(theme_icon_exists(icon)) << icon;
        struct Row {
            int edge, scale, pixels, source;
        };
        // edge in the toolkit's pixels; the picture edge * scale pixels
        const Row rows[] = {{16, 1, 16, 16}, {24, 1, 24, 24}, {24, 2, 48, 48}, {32, 2, 64, 64}, {28, 1, 28, 32}};
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(icon) + " edge " + std::to_string(r.edge) + " scale " + std::to_string(r.scale));
            cairo_surface_t* s = load_theme_icon(icon, r.edge, r.scale, nullptr);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(cairo_image_surface_get_width(s), r.pixels);
            EXPECT_EQ(cairo_image_surface_get_height(s), r.pixels);
            double sx = 0, sy = 0;
            cairo_surface_get_device_scale(s, &sx, &sy);
            EXPECT_EQ(sx, r.scale);
            GdkPixbuf* png = installed(icon, r.source);
            ASSERT_NE(png, nullptr);
            if (r.pixels == r.source) {
                // the installed picture itself, pixel for pixel
                EXPECT_TRUE(same_pixels(s, png));
            } else {
                // from the larger one, scaled down: not the smaller one scaled up
                GdkPixbuf* down = gdk_pixbuf_scale_simple(png, r.pixels, r.pixels, GDK_INTERP_HYPER);
                EXPECT_TRUE(same_pixels(s, down));
                g_object_unref(down);
            }
            g_object_unref(png);
            cairo_surface_destroy(s);
        }
    }
    EXPECT_EQ(load_theme_icon("velmorax-no-such-icon", 24, 1, nullptr), nullptr);
    // none of these needed the SVG renderer, which would cost the applet
    // some 8 MB
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool rsvg = false;
    while (std::getline(maps, line))
        rsvg = rsvg || line.find("librsvg") != std::string::npos;
    EXPECT_FALSE(rsvg);
}

}  // namespace
