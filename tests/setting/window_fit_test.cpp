// The settings window on the screen it opens on, built in this process:
// where the X server really has it and its window manager's frame, the
// bottom buttons in view and taking clicks on every page, and every control
// of every page reached by a click, the page scrolled through its scrollbar
// where it must. The screen's size, the scale (GDK_SCALE) and the window
// manager are those of the test run; VLX_SCREENSHOT names a file for a
// picture of the screen with the window open.
#include "testsupport.h"

#include "callbacks.h"
#include "interface.h"
#include "setting_fixture.h"
#include "window_fixture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

using namespace vlxtest;
using settingtest::find_all;
using settingtest::pump;
using settingtest::widget_named;

namespace {

// In the X server's pixels, root coordinates.
struct Rect {
    int x, y, width, height;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool inside(const Rect& o) const { return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom(); }
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// Pumps the main loop while polling, so that the window answers meanwhile.
bool wait_pumping(const std::function<bool()>& pred, int timeout_ms = 5000)
{
    return wait_until(
        [&] {
            pump();
            return pred();
        },
        timeout_ms);
}

// What a user can work on a page: buttons of every kind, scales, entries.
std::vector<GtkWidget*> controls_of(GtkWidget* page)
{
    std::vector<GtkWidget*> all, out;
    find_all(page, all);
    for (GtkWidget* w : all) {
        if (!gtk_widget_is_visible(w) || GTK_IS_SCROLLBAR(w))
            continue;
        if (GTK_IS_BUTTON(w) || GTK_IS_RANGE(w) || GTK_IS_COMBO_BOX(w) || GTK_IS_ENTRY(w) || GTK_IS_SPIN_BUTTON(w))
            out.push_back(w);
    }
    return out;
}

std::string describe(GtkWidget* w)
{
    const char* name = gtk_widget_get_name(w);
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && *gtk_button_get_label(GTK_BUTTON(w)))
        return std::string(name) + " \"" + gtk_button_get_label(GTK_BUTTON(w)) + "\"";
    return name;
}

// The frame the window manager put around w: its ancestor that is a child
// of the root (w itself without a window manager), border included.
Rect frame_of(Display* dpy, Window w)
{
    Window root = DefaultRootWindow(dpy), parent = w, *kids = nullptr, r;
    unsigned int n = 0;
    Window top = w;
    while (XQueryTree(dpy, top, &r, &parent, &kids, &n)) {
        if (kids)
            XFree(kids);
        kids = nullptr;
        if (parent == root || parent == None)
            break;
        top = parent;
    }
    int x, y;
    unsigned int width, height, border, depth;
    XGetGeometry(dpy, top, &r, &x, &y, &width, &height, &border, &depth);
    return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

class WindowOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        get_app_path(bin_path("vlx_setting").c_str());
    }

    void SetUp() override
    {
        unlink(SETTING_FILE);
        unlink(XCONFIG_FILE);
        dpy = open_display();
        ASSERT_NE(dpy, nullptr);
        screen = {0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
        scale = gdk_window_get_scale_factor(gdk_get_default_root_window());

        create_wnd_main();
        // these would end this process, write files or grab the screen
        g_signal_handlers_block_by_func(widget_named("btn_ok"), (gpointer)on_btn_ok_clicked, nullptr);
        g_signal_handlers_block_by_func(widget_named("btn_apply"), (gpointer)on_btn_apply_clicked, nullptr);
        g_signal_handlers_block_by_func(widget_named("btn_cancel"), (gpointer)on_btn_cancel_clicked, nullptr);
        g_signal_handlers_block_by_func(widget_named("btn_calibration"), (gpointer)on_btn_calibration_clicked, nullptr);
        g_signal_handlers_block_by_func(wnd_main, (gpointer)on_wnd_main_delete_event, nullptr);
        gtk_widget_show(wnd_main);
        ASSERT_TRUE(wait_pumping([] { return gtk_widget_get_mapped(wnd_main) != 0; }));
        xid = gdk_x11_window_get_xid(gtk_widget_get_window(wnd_main));
        // the window manager and the window's own fitting may move it for a
        // while after it is mapped: until the frame has stayed put
        Rect last{-1, -1, -1, -1};
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_pumping(
            [&] {
                Rect now = frame_of(dpy, xid);
                auto t = std::chrono::steady_clock::now();
                if (now.x != last.x || now.y != last.y || now.width != last.width || now.height != last.height) {
                    last = now;
                    since = t;
                    return false;
                }
                return t - since >= std::chrono::milliseconds(500);
            },
            10000));
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(xid)}));
        pump();
    }

    void TearDown() override
    {
        if (wnd_main)
            gtk_widget_destroy(wnd_main);
        wnd_main = nullptr;
        pump();
        if (dpy)
            XCloseDisplay(dpy);
    }

    // The window itself, as the X server has it.
    Rect client() const
    {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, xid, &a);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    // Where a widget of the window is on the screen: the window's real
    // origin and the widget's place in it, in the server's pixels.
    Rect on_screen(GtkWidget* w) const
    {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, wnd_main, 0, 0, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        Rect c = client();
        return {c.x + x * scale, c.y + y * scale, a.width * scale, a.height * scale};
    }

    void tap(int x, int y)
    {
        ASSERT_TRUE(settingtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    }
    void tap(const Rect& r) { tap(r.centre_x(), r.centre_y()); }

    // Brings w into the visible part of its page by tapping the page's
    // scrollbars beside their sliders, as a finger would; true once it is
    // wholly in view.
    bool scroll_into_view(GtkWidget* w, GtkWidget* scroller)
    {
        GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
        for (int tries = 0; tries < 40; ++tries) {
            pump();
            Rect view = on_screen(viewport), r = on_screen(w);
            if (r.inside(view))
                return true;
            bool moved = false;
            for (bool vertical : {true, false}) {
                int start = vertical ? r.y : r.x, end = vertical ? r.bottom() : r.right();
                int vstart = vertical ? view.y : view.x, vend = vertical ? view.bottom() : view.right();
                if (start >= vstart && end <= vend)
                    continue;
                GtkWidget* bar = vertical ? gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroller))
                                          : gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(scroller));
                if (!bar || !gtk_widget_get_mapped(bar))
                    continue;
                Rect b = on_screen(bar);
                int slider_start = 0, slider_end = 0;
                gtk_range_get_slider_range(GTK_RANGE(bar), &slider_start, &slider_end);
                // a tap just past the slider, on the side where w is
                int at = end > vend ? slider_end * scale + 3 * scale : slider_start * scale - 3 * scale;
                if (vertical)
                    tap(b.centre_x(), b.y + at);
                else
                    tap(b.x + at, b.centre_y());
                moved = true;
            }
            if (!moved)
                return false;
        }
        return false;
    }

    Display* dpy = nullptr;
    Window xid = 0;
    Rect screen{};
    int scale = 1;
};

TEST_F(WindowOnScreen, OpensWholeOnTheScreenAndCentred)
{
    const Rect frame = frame_of(dpy, xid), win = client();
    std::ostringstream where;
    where << "screen " << screen << ", scale " << scale << ", frame " << frame << ", window " << win;
    SCOPED_TRACE(where.str());
    EXPECT_TRUE(frame.inside(screen));
    EXPECT_TRUE(win.inside(frame));
    // centred on the work area, which is the screen here unless a panel
    // keeps a strip of it: then within that strip of the centre
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    const Rect work{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    EXPECT_TRUE(frame.inside(work)) << "work area " << work;
    EXPECT_LE(std::abs(frame.centre_x() - work.centre_x()), 2 * scale + 1) << "work area " << work;
    EXPECT_LE(std::abs(frame.centre_y() - work.centre_y()), 2 * scale + 1) << "work area " << work;

    // with room for it whole, the window has its content's own size and
    // layout; else the page scrolls, its scrollbar in view
    GtkRequisition natural;
    gtk_widget_get_preferred_size(wnd_main, nullptr, &natural);
    const bool room = frame.height - win.height + natural.height * scale <= work.height &&
                      frame.width - win.width + natural.width * scale <= work.width;
    GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(widget_named("note_main")), 0);
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(page));
    if (room) {
        EXPECT_EQ(win.width, natural.width * scale);
        EXPECT_EQ(win.height, natural.height * scale);
        EXPECT_FALSE(gtk_widget_get_mapped(bar));
    } else {
        EXPECT_LT(win.height, natural.height * scale);
        EXPECT_TRUE(gtk_widget_get_mapped(bar));
        EXPECT_TRUE(on_screen(bar).inside(win)) << on_screen(bar);
    }

    if (const char* shot = std::getenv("VLX_SCREENSHOT"); shot && *shot) {
        Process import({"import", "-silent", "-window", "root", shot});
        EXPECT_EQ(import.wait_exit(20000), 0) << import.err();
    }
}

TEST_F(WindowOnScreen, BottomButtonsStayInViewAndTakeClicksOnEveryPage)
{
    static int clicks[3];
    const char* names[] = {"btn_ok", "btn_apply", "btn_cancel"};
    for (int i = 0; i < 3; ++i) {
        clicks[i] = 0;
        g_signal_connect(widget_named(names[i]), "clicked",
                         G_CALLBACK(+[](GtkButton*, gpointer n) { ++clicks[GPOINTER_TO_INT(n)]; }), GINT_TO_POINTER(i));
    }
    GtkNotebook* note = GTK_NOTEBOOK(widget_named("note_main"));
    const Rect win = client();
    for (int page = 0; page < gtk_notebook_get_n_pages(note); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        GtkWidget* tab = gtk_notebook_get_tab_label(note, gtk_notebook_get_nth_page(note, page));
        ASSERT_TRUE(on_screen(tab).inside(win)) << "tab " << on_screen(tab);
        tap(on_screen(tab));
        ASSERT_TRUE(wait_pumping([&] { return gtk_notebook_get_current_page(note) == page; }));
        // scrolled to its end, the page leaves the buttons where they are
        GtkWidget* scroller = gtk_notebook_get_nth_page(note, page);
        if (GTK_IS_SCROLLED_WINDOW(scroller)) {
            GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
            gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
            pump();
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            const Rect r = on_screen(widget_named(names[i]));
            EXPECT_TRUE(r.inside(win)) << r << " in " << win;
            EXPECT_TRUE(r.inside(screen)) << r;
            int before = clicks[i];
            tap(r);
            EXPECT_TRUE(wait_pumping([&] { return clicks[i] == before + 1; }));
        }
    }
}

TEST_F(WindowOnScreen, EveryControlOfEveryPageTakesAClick)
{
    static std::map<GtkWidget*, int> presses;
    presses.clear();
    GtkNotebook* note = GTK_NOTEBOOK(widget_named("note_main"));
    const Rect win = client();
    int controls = 0;
    for (int page = 0; page < gtk_notebook_get_n_pages(note); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        GtkWidget* scroller = gtk_notebook_get_nth_page(note, page);
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroller));
        tap(on_screen(gtk_notebook_get_tab_label(note, scroller)));
        ASSERT_TRUE(wait_pumping([&] { return gtk_notebook_get_current_page(note) == page; }));
        for (GtkWidget* w : controls_of(scroller)) {
            SCOPED_TRACE(describe(w));
            ++controls;
            g_signal_connect(w, "button-press-event", G_CALLBACK(+[](GtkWidget* self, GdkEvent*, gpointer) {
                                 ++presses[self];
                                 return FALSE;
                             }),
                             nullptr);
            ASSERT_TRUE(scroll_into_view(w, scroller))
                << on_screen(w) << " viewport " << on_screen(gtk_bin_get_child(GTK_BIN(scroller)));
            const Rect r = on_screen(w);
            EXPECT_TRUE(r.inside(win)) << r << " in " << win;
            EXPECT_TRUE(r.inside(screen)) << r;
            tap(r);
            EXPECT_TRUE(wait_pumping([&] { return presses[w] == 1; }));
            // a menu that opened closes again
            if (GTK_IS_MENU_BUTTON(w) || GTK_IS_COMBO_BOX(w)) {
                ASSERT_TRUE(settingtest::xdotool({"key", "Escape"}));
                GtkWidget* popup =
                    GTK_IS_MENU_BUTTON(w) ? GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(w))) : nullptr;
                EXPECT_TRUE(wait_pumping([&] { return !popup || !gtk_widget_get_visible(popup); }));
            }
        }
    }
    // the three emulation choices, four scales, the test area, three check
    // buttons, Calibration and the two menus at least
    EXPECT_GE(controls, 14);
}

}  // namespace
