// Fitting the settings window to its monitor, with the toolkit and the X server.
#include "fit_to_monitor.h"

#include "window_fit.h"
#include "xerror_gdk.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* PAGE_CLASS = "vlx-page";

// The window manager's frame before the window is framed: a title bar and
// thin borders. The real one is taken once it is there.
constexpr FitFrame GUESSED_FRAME{4, 4, 32, 4};
constexpr int MAX_CORRECTIONS = 3;
constexpr int CENTRE_SLACK = 2;
// A window manager moves a new window about a few times while it frames it:
// the frame is looked at once it has been still for this long.
constexpr guint SETTLE_MS = 150;

constexpr const char* FITTING_KEY = "vlx-fitting";

struct Fitting {
    GdkMonitor* monitor = nullptr;
    int requested_x = 0, requested_y = 0;  // last position asked for
    int corrections = 0;
    bool done = false;
    bool scrolling = false;  // the pages scroll: the window did not fit whole
    guint settle = 0;        // timeout until the frame is looked at
};

GdkMonitor* monitor_asked_from(GtkWidget* window)
{
    GdkDisplay* display = gtk_widget_get_display(window);
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y))
                return m;
        }
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display))
        return m;
    return gdk_display_get_monitor(display, 0);
}

FitRect work_area(GdkMonitor* monitor)
{
    GdkRectangle r{0, 0, 0, 0};
    if (monitor)
        gdk_monitor_get_workarea(monitor, &r);
    return {r.x, r.y, r.width, r.height};
}

// The window manager's frame as the X server has it: the window's ancestor
// that is a child of the root, its border included (the window itself when
// nobody framed it); and the window inside it. In the server's pixels.
bool frame_and_window(GdkWindow* gdk_window, FitRect* frame, FitRect* inner)
{
    Display* dpy = GDK_WINDOW_XDISPLAY(gdk_window);
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    const Window self = GDK_WINDOW_XID(gdk_window);
    Window top = self, root = None, parent = None, child = None, *kids = nullptr;
    unsigned int n = 0;
    int x = 0, y = 0, inner_x = 0, inner_y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0, inner_width = 0, inner_height = 0, inner_border = 0;
    // the frame may go at any moment, with its window manager
    GdkErrorTrap trap(display);
    bool ok = true;
    while ((ok = XQueryTree(dpy, top, &root, &parent, &kids, &n) != 0)) {
        if (kids)
            XFree(kids);
        kids = nullptr;
        if (parent == root || parent == None)
            break;
        top = parent;
    }
    ok = ok && XGetGeometry(dpy, top, &root, &x, &y, &width, &height, &border, &depth) != 0;
    ok = ok &&
         XGetGeometry(dpy, self, &root, &inner_x, &inner_y, &inner_width, &inner_height, &inner_border, &depth) != 0;
    ok = ok && XTranslateCoordinates(dpy, self, root, 0, 0, &inner_x, &inner_y, &child) != 0;
    if (!ok)
        return false;
    *frame = {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
    *inner = {inner_x, inner_y, static_cast<int>(inner_width), static_cast<int>(inner_height)};
    return true;
}

int floor_div(int pixels, int scale)
{
    return pixels >= 0 ? pixels / scale : -((-pixels + scale - 1) / scale);
}

// server pixels to the toolkit's, rounded up: a frame is never taken smaller
int logical(int pixels, int scale)
{
    return (std::max(0, pixels) + scale - 1) / scale;
}

void place(GtkWidget* window, Fitting* f, int width, int height)
{
    gtk_window_resize(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), f->requested_x, f->requested_y);
}

void find_pages(GtkWidget* w, std::vector<GtkScrolledWindow*>* out)
{
    if (GTK_IS_SCROLLED_WINDOW(w) && gtk_style_context_has_class(gtk_widget_get_style_context(w), PAGE_CLASS))
        out->push_back(GTK_SCROLLED_WINDOW(w));
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer d) { find_pages(child, static_cast<std::vector<GtkScrolledWindow*>*>(d)); },
            out);
}

// A page that may scroll keeps room for its scrollbar beside it; one that
// fits needs none, and the window then has the size and layout of its
// content alone. The pages start unscrolled.
void let_pages_scroll(GtkWidget* window)
{
    std::vector<GtkScrolledWindow*> pages;
    find_pages(window, &pages);
    for (GtkScrolledWindow* page : pages)
        gtk_scrolled_window_set_policy(page, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
}

// The width a page's scrollbar takes beside it.
int scrollbar_width(GtkWidget* window)
{
    std::vector<GtkScrolledWindow*> pages;
    find_pages(window, &pages);
    int width = 0;
    for (GtkScrolledWindow* page : pages)
        if (GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(page)) {
            int natural = 0;
            gtk_widget_get_preferred_width(bar, nullptr, &natural);
            width = std::max(width, natural);
        }
    return width;
}

// The window's size and place for a frame. Unscrolled while the whole
// window fits; else the pages scroll from now on. The toolkit measures
// the window anew only later, so a window that starts to scroll here is
// measured from the unscrolled one: its scrollbar beside the content, the
// height whatever the area leaves.
WindowFit fit_for(GtkWidget* window, Fitting* f, FitFrame frame)
{
    GtkRequisition minimum, natural;
    gtk_widget_get_preferred_size(window, &minimum, &natural);
    const FitRect area = work_area(f->monitor);
    const bool whole = natural.width + frame.left + frame.right <= area.width &&
                       natural.height + frame.top + frame.bottom <= area.height;
    if (f->scrolling || whole)
        return fit_window(area, natural.width, natural.height, minimum.width, minimum.height, frame);
    f->scrolling = true;
    let_pages_scroll(window);
    const int width = natural.width + scrollbar_width(window);
    return fit_window(area, width, natural.height, width, 0, frame);
}

void on_fit_realize(GtkWidget* window, gpointer data)
{
    auto* f = static_cast<Fitting*>(data);
    f->monitor = monitor_asked_from(window);
    const WindowFit fit = fit_for(window, f, GUESSED_FRAME);
    // the position is asked for as the user's, so that a window manager
    // keeps it rather than placing the window by its own rules; the
    // gravity makes it the frame's top-left corner
    GdkGeometry geometry{};
    geometry.win_gravity = GDK_GRAVITY_NORTH_WEST;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry,
                                  GdkWindowHints(GDK_HINT_USER_POS | GDK_HINT_WIN_GRAVITY));
    gtk_window_set_default_size(GTK_WINDOW(window), fit.width, fit.height);
    f->requested_x = fit.frame_x;
    f->requested_y = fit.frame_y;
    place(window, f, fit.width, fit.height);
}

// Shown and still: where the frame really is decides. Window managers
// differ in where they put a frame for a position (some by their border
// width): the next request is moved by what the last one missed.
gboolean on_fit_settled(gpointer data)
{
    auto* window = static_cast<GtkWidget*>(data);
    auto* f = static_cast<Fitting*>(g_object_get_data(G_OBJECT(window), FITTING_KEY));
    f->settle = 0;
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    FitRect outer, inner;
    if (f->done || !gdk_window || !frame_and_window(gdk_window, &outer, &inner))
        return G_SOURCE_REMOVE;
    const int scale = gdk_window_get_scale_factor(gdk_window);
    const FitRect area = work_area(f->monitor);
    const FitRect device_area{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    if (frame_fits(device_area, outer, CENTRE_SLACK * scale) || f->corrections >= MAX_CORRECTIONS) {
        f->done = true;
        return G_SOURCE_REMOVE;
    }
    ++f->corrections;
    const FitFrame frame{
        logical(inner.x - outer.x, scale), logical(outer.x + outer.width - inner.x - inner.width, scale),
        logical(inner.y - outer.y, scale), logical(outer.y + outer.height - inner.y - inner.height, scale)};
    const WindowFit fit = fit_for(window, f, frame);
    // a frame that starts off the screen by less than a toolkit pixel still counts
    f->requested_x += fit.frame_x - floor_div(outer.x, scale);
    f->requested_y += fit.frame_y - floor_div(outer.y, scale);
    place(window, f, fit.width, fit.height);
    return G_SOURCE_REMOVE;
}

// Mapped on the screen, or moved or resized since.
gboolean on_fit_configure(GtkWidget* window, GdkEvent*, gpointer data)
{
    auto* f = static_cast<Fitting*>(data);
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (f->done || !gdk_window || (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN))
        return FALSE;
    if (f->settle)
        g_source_remove(f->settle);
    f->settle = g_timeout_add(SETTLE_MS, on_fit_settled, window);
    return FALSE;
}

void on_fit_destroy(GtkWidget*, gpointer data)
{
    auto* f = static_cast<Fitting*>(data);
    if (f->settle)
        g_source_remove(f->settle);
    f->settle = 0;
}

}  // namespace

void fit_to_monitor(GtkWidget* window)
{
    auto* f = new Fitting;
    g_signal_connect(window, "realize", G_CALLBACK(on_fit_realize), f);
    g_signal_connect(window, "map-event", G_CALLBACK(on_fit_configure), f);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_fit_configure), f);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_fit_configure), f);
    g_signal_connect(window, "destroy", G_CALLBACK(on_fit_destroy), f);
    g_object_set_data_full(G_OBJECT(window), FITTING_KEY, f, [](gpointer p) { delete static_cast<Fitting*>(p); });
}

namespace {

// a scrollbar's slider wide enough for a finger, in the pages only
void style_page_scrollbars()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const char css[] = ".vlx-page scrollbar slider { min-width: 16px; min-height: 16px; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, css, -1, nullptr))
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace

GtkWidget* create_scrolled_page(GtkWidget* content, const char* name)
{
    style_page_scrollbars();
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_name(scroller, name);
    gtk_style_context_add_class(gtk_widget_get_style_context(scroller), PAGE_CLASS);
    GtkScrolledWindow* s = GTK_SCROLLED_WINDOW(scroller);
    // up and down only, and only once fit_to_monitor finds that the window
    // does not fit whole; every screen it is for is wide enough
    gtk_scrolled_window_set_policy(s, GTK_POLICY_NEVER, GTK_POLICY_NEVER);
    // as large as the page when there is room: nothing scrolls then
    gtk_scrolled_window_set_propagate_natural_width(s, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(s, TRUE);
    // a scrollbar that shows whenever the page scrolls, not one that
    // appears only under a moving pointer
    gtk_scrolled_window_set_overlay_scrolling(s, FALSE);
    gtk_scrolled_window_set_shadow_type(s, GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), content);
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); GTK_IS_VIEWPORT(viewport)) {
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
        gtk_widget_show(viewport);
    }
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(content), gtk_scrolled_window_get_hadjustment(s));
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(content), gtk_scrolled_window_get_vadjustment(s));
    gtk_widget_show(scroller);
    return scroller;
}
