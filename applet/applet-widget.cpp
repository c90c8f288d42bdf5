#include "applet-widget.h"

#include "corner-slot.h"
#include "i18n.h"
#include "theme-icon.h"
#include "xerror_gdk.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0;
constexpr int CORNER_STRIDE = 80;  // pixels from one slot to the next: a picture, a frame and a gap
constexpr int MIN_PICTURE = 8;
constexpr int OWN_WINDOW_PICTURE = 32;  // the theme icon's size in the applet's own window

const char* const PICTURE_KEY = "applet-original-picture";
const char* const APPLET_KEY = "applet-layer";
const char* const EDGE_KEY = "applet-icon-edge";  // edge of the theme icon shown

// Where the applet is now and what it waits for.
struct Applet {
    GtkWidget* widget = nullptr;
    std::string id;
    GtkWidget* plug = nullptr;    // host while docked or docking
    GtkWidget* window = nullptr;  // host while there is no tray
    Window manager = None;        // tray the plug was handed to
    bool argb = false;            // the plug has the tray's visual with alpha
    std::string icon_name;        // theme icon of the pictures, if any
    guint place_idle = 0;
    guint size_idle = 0;
    bool destroyed = false;
};

Applet* the_applet = nullptr;  // applet_widget_gtk_main waits for it
bool quit_requested = false;

Display* xdisplay()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

Atom tray_selection()
{
    char name[64];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d",
                  gdk_x11_screen_get_screen_number(gdk_screen_get_default()));
    return XInternAtom(xdisplay(), name, False);
}

Window tray_owner()
{
    return XGetSelectionOwner(xdisplay(), tray_selection());
}

// A CARDINAL property of the tray's manager window, or fallback.
long manager_cardinal(Window manager, const char* name, long fallback)
{
    Display* dpy = xdisplay();
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long value = fallback;
    GdkErrorTrap trap;
    if (XGetWindowProperty(dpy, manager, XInternAtom(dpy, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32 && n == 1)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return value;
}

// ---- pictures follow the icon size -----------------------------------------

void collect_images(GtkWidget* w, std::vector<GtkImage*>* out)
{
    if (GTK_IS_IMAGE(w))
        out->push_back(GTK_IMAGE(w));
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer data) { collect_images(child, static_cast<std::vector<GtkImage*>*>(data)); },
            out);
}

GdkPixbuf* original_picture(GtkImage* image)
{
    auto* orig = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(image), PICTURE_KEY));
    if (!orig && gtk_image_get_storage_type(image) == GTK_IMAGE_PIXBUF) {
        orig = gtk_image_get_pixbuf(image);
        g_object_set_data_full(G_OBJECT(image), PICTURE_KEY, g_object_ref(orig), g_object_unref);
    }
    return orig;
}

// The picture's height (width when vertical) as shown now, in toolkit pixels.
int shown_edge(GtkImage* image, bool vertical)
{
    if (auto edge = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(image), EDGE_KEY)); edge > 0)
        return edge;
    GdkPixbuf* cur = gtk_image_get_storage_type(image) == GTK_IMAGE_PIXBUF ? gtk_image_get_pixbuf(image) : nullptr;
    if (!cur)
        return 0;
    return vertical ? gdk_pixbuf_get_width(cur) : gdk_pixbuf_get_height(cur);
}

// The theme icon edge pixels square, drawn for the screen's scale.
bool show_theme_icon(Applet* a, GtkImage* image, int edge)
{
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(image), EDGE_KEY)) == edge)
        return true;
    GtkWidget* w = GTK_WIDGET(image);
    cairo_surface_t* surface =
        load_theme_icon(a->icon_name.c_str(), edge, gtk_widget_get_scale_factor(w), gtk_widget_get_window(w));
    if (!surface)
        return false;
    gtk_image_set_from_surface(image, surface);
    cairo_surface_destroy(surface);
    g_object_set_data(G_OBJECT(image), EDGE_KEY, GINT_TO_POINTER(edge));
    return true;
}

// Shows every picture of the applet edge pixels high (wide when vertical):
// the theme icon where the applet has one, else the program's own picture
// scaled, at its own size when edge is 0.
void set_picture_size(Applet* a, int edge, bool vertical)
{
    std::vector<GtkImage*> images;
    collect_images(a->widget, &images);
    for (GtkImage* image : images) {
        GdkPixbuf* orig = original_picture(image);
        if (!a->icon_name.empty() && show_theme_icon(a, image, edge > 0 ? edge : OWN_WINDOW_PICTURE))
            continue;
        if (!orig)
            continue;
        g_object_set_data(G_OBJECT(image), EDGE_KEY, nullptr);
        GdkPixbuf* cur = gtk_image_get_storage_type(image) == GTK_IMAGE_PIXBUF ? gtk_image_get_pixbuf(image) : nullptr;
        int ow = gdk_pixbuf_get_width(orig), oh = gdk_pixbuf_get_height(orig);
        int w = ow, h = oh;
        if (edge > 0) {
            if (vertical) {
                w = edge;
                h = std::max(1, oh * edge / ow);
            } else {
                h = edge;
                w = std::max(1, ow * edge / oh);
            }
        }
        if (cur && gdk_pixbuf_get_width(cur) == w && gdk_pixbuf_get_height(cur) == h)
            continue;
        if (w == ow && h == oh) {
            gtk_image_set_from_pixbuf(image, orig);
        } else {
            GdkPixbuf* scaled = gdk_pixbuf_scale_simple(orig, w, h, GDK_INTERP_BILINEAR);
            gtk_image_set_from_pixbuf(image, scaled);
            g_object_unref(scaled);
        }
    }
}

// Docked: make the applet fill the size the tray gives it. Whatever is
// around the pictures keeps its size (nothing, drawn flat); the pictures
// take the rest, so the request then equals the allocation and this settles.
gboolean fit_to_tray(gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    a->size_idle = 0;
    if (!a->plug || !gtk_plug_get_embedded(GTK_PLUG(a->plug)))
        return G_SOURCE_REMOVE;
    // The tray's background below the picture is the server's copy of the
    // tray's at the time of the last draw: a tray that lays out or resizes
    // sets its own anew, so the plug is drawn again once the size settles.
    gtk_widget_queue_draw(a->plug);
    std::vector<GtkImage*> images;
    collect_images(a->widget, &images);
    if (images.empty())
        return G_SOURCE_REMOVE;

    bool vertical = manager_cardinal(a->manager, "_NET_SYSTEM_TRAY_ORIENTATION", 0) == 1;
    GtkAllocation alloc;
    gtk_widget_get_allocation(a->plug, &alloc);
    int edge = vertical ? alloc.width : alloc.height;
    // the hint is in the tray's pixels, the allocation in ours
    long hint = manager_cardinal(a->manager, "_NET_SYSTEM_TRAY_ICON_SIZE", 0) / gtk_widget_get_scale_factor(a->plug);
    if (hint > 0 && hint < edge)
        edge = static_cast<int>(hint);

    int picture = shown_edge(images.front(), vertical);
    int natural = 0;
    if (vertical)
        gtk_widget_get_preferred_width(a->widget, nullptr, &natural);
    else
        gtk_widget_get_preferred_height(a->widget, nullptr, &natural);
    int frame = std::max(0, natural - picture);
    int target = std::max(MIN_PICTURE, edge - frame);
    if (target != picture)
        set_picture_size(a, target, vertical);
    return G_SOURCE_REMOVE;
}

void on_plug_size_allocate(GtkWidget*, GdkRectangle*, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    if (!a->size_idle)
        a->size_idle = g_idle_add(fit_to_tray, a);
}

void on_plug_embedded(GtkPlug*, gpointer data)
{
    on_plug_size_allocate(nullptr, nullptr, data);
}

// ---- hosts -----------------------------------------------------------------

void schedule_place(Applet* a);

// Takes the applet out of its host and destroys the host. The caller holds a
// reference to the applet while it has no parent.
void drop_hosts(Applet* a)
{
    if (GtkWidget* parent = gtk_widget_get_parent(a->widget))
        gtk_container_remove(GTK_CONTAINER(parent), a->widget);
    GtkWidget* plug = a->plug;
    GtkWidget* window = a->window;
    a->plug = nullptr;
    a->window = nullptr;
    a->manager = None;
    if (plug)
        gtk_widget_destroy(plug);
    if (window)
        gtk_widget_destroy(window);
}

// A host destroyed by someone else (GTK destroys a plug whose tray died in
// some orders of events): take the applet out first, or it goes with it,
// and place it again.
void on_host_destroy(GtkWidget* host, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    if (a->destroyed || (host != a->plug && host != a->window))
        return;
    if (gtk_widget_get_parent(a->widget) == host)
        gtk_container_remove(GTK_CONTAINER(host), a->widget);
    if (host == a->plug) {
        a->plug = nullptr;
        a->manager = None;
    } else {
        a->window = nullptr;
    }
    schedule_place(a);
}

// The tray went away: the plug was put back on the root window and is
// about to be destroyed. The applet stays; it is placed again.
gboolean on_plug_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    schedule_place(static_cast<Applet*>(data));
    return TRUE;
}

// The user closes the applet's own window: that is removing the applet.
gboolean on_window_delete_event(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    gboolean handled = FALSE;
    g_signal_emit_by_name(a->widget, "delete-event", event, &handled);
    if (!handled && !a->destroyed)
        gtk_widget_destroy(a->widget);
    return TRUE;
}

void send_dock_request(Window manager, Window icon)
{
    Display* dpy = xdisplay();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = manager;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = SYSTEM_TRAY_REQUEST_DOCK;
    ev.xclient.data.l[2] = static_cast<long>(icon);
    GdkErrorTrap trap;
    // its destruction tells us the tray is gone even before we are embedded
    XSelectInput(dpy, manager, StructureNotifyMask);
    XSendEvent(dpy, manager, False, NoEventMask, &ev);
    XSync(dpy, False);
}

// The visual the tray asks its icons to use (_NET_SYSTEM_TRAY_VISUAL), or
// nullptr for the default one.
GdkVisual* tray_visual(Window manager)
{
    Display* dpy = xdisplay();
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    GdkVisual* visual = nullptr;
    GdkErrorTrap trap;
    if (XGetWindowProperty(dpy, manager, XInternAtom(dpy, "_NET_SYSTEM_TRAY_VISUAL", False), 0, 1, False, XA_VISUALID,
                           &type, &format, &n, &after, &data) == Success &&
        data && format == 32 && n == 1)
        visual = gdk_x11_screen_lookup_visual(gdk_screen_get_default(),
                                              static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data)));
    if (data)
        XFree(data);
    return visual;
}

// A tray icon shows the tray through it, as the tray's other icons do:
// transparent where the tray gave a visual with alpha, else the tray's own
// background (ParentRelative) below the picture.
void on_plug_realize(GtkWidget* plug, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    GdkWindow* window = gtk_widget_get_window(plug);
    // GTK has no other way to say either
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (a->argb) {
        const GdkRGBA transparent{0, 0, 0, 0};
        gdk_window_set_background_rgba(window, &transparent);
    } else {
        gdk_window_set_background_pattern(window, nullptr);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean on_plug_draw(GtkWidget* plug, cairo_t* cr, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    if (a->argb) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        // the server paints the tray's background: GTK cannot see it
        GdkWindow* window = gtk_widget_get_window(plug);
        cairo_surface_flush(cairo_get_target(cr));
        XClearArea(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), 0, 0, 0, 0, False);
        cairo_surface_mark_dirty(cairo_get_target(cr));
    }
    return FALSE;
}

void dock(Applet* a, Window manager)
{
    a->plug = gtk_plug_new(0);
    GdkVisual* visual = tray_visual(manager);
    a->argb = visual && gdk_visual_get_depth(visual) == 32;
    if (visual)
        gtk_widget_set_visual(a->plug, visual);
    gtk_widget_set_app_paintable(a->plug, TRUE);
    // drawn straight on the window, over the background the server put
    // there: a buffer of GTK's would hide it
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(a->plug, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(a->plug, "realize", G_CALLBACK(on_plug_realize), a);
    g_signal_connect(a->plug, "draw", G_CALLBACK(on_plug_draw), a);
    g_signal_connect(a->plug, "delete-event", G_CALLBACK(on_plug_delete_event), a);
    g_signal_connect(a->plug, "size-allocate", G_CALLBACK(on_plug_size_allocate), a);
    g_signal_connect(a->plug, "embedded", G_CALLBACK(on_plug_embedded), a);
    g_signal_connect(a->plug, "destroy", G_CALLBACK(on_host_destroy), a);
    gtk_container_add(GTK_CONTAINER(a->plug), a->widget);
    // the tray takes the plug's size when it embeds it: it must be shown,
    // with its children, before the request goes out
    gtk_widget_show(a->widget);
    gtk_widget_show(a->plug);
    a->manager = manager;
    send_dock_request(manager, gtk_plug_get_id(GTK_PLUG(a->plug)));
}

void show_own_window(Applet* a)
{
    set_picture_size(a, 0, false);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    a->window = w;
    GtkWindow* win = GTK_WINDOW(w);
    gtk_window_set_title(win, _(a->id.c_str()));
    gtk_window_set_keep_above(win, TRUE);
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
    g_signal_connect(w, "delete-event", G_CALLBACK(on_window_delete_event), a);
    g_signal_connect(w, "destroy", G_CALLBACK(on_host_destroy), a);
    gtk_container_add(GTK_CONTAINER(w), a->widget);
    gtk_widget_show(a->widget);
    gtk_widget_realize(w);

    // bottom right of the work area, side by side with the other applets
    int slot = claim_corner_slot(xdisplay(), GDK_WINDOW_XID(gtk_widget_get_window(w)));
    GdkRectangle area{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display) ? gdk_display_get_primary_monitor(display)
                                                                 : gdk_display_get_monitor(display, 0))
        gdk_monitor_get_workarea(m, &area);
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    // The position is the user's (USPosition), so that a window manager
    // keeps it instead of placing the window itself; south-east gravity
    // keeps the frame's bottom right corner there, title bar and all.
    GdkGeometry geometry{};
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_USER_POS);
    gtk_window_set_gravity(win, GDK_GRAVITY_SOUTH_EAST);
    gtk_window_move(win, std::max(area.x, area.x + area.width - slot * CORNER_STRIDE - width),
                    std::max(area.y, area.y + area.height - height));
    gtk_widget_show(w);
}

void place(Applet* a)
{
    g_object_ref(a->widget);
    drop_hosts(a);
    if (Window manager = tray_owner())
        dock(a, manager);
    else
        show_own_window(a);
    g_object_unref(a->widget);
}

gboolean place_now(gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    a->place_idle = 0;
    if (!a->destroyed)
        place(a);
    return G_SOURCE_REMOVE;
}

void schedule_place(Applet* a)
{
    if (!a->place_idle && !a->destroyed)
        a->place_idle = g_idle_add(place_now, a);
}

// Watches the root window for a tray that starts (MANAGER) and the tray
// we docked to for its end.
GdkFilterReturn watch_tray(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    auto* ev = static_cast<XEvent*>(xevent);
    if (ev->type == ClientMessage && ev->xclient.message_type == XInternAtom(xdisplay(), "MANAGER", False) &&
        static_cast<Atom>(ev->xclient.data.l[1]) == tray_selection()) {
        Window owner = static_cast<Window>(ev->xclient.data.l[2]);
        bool docked_there = a->plug && a->manager == owner && gtk_plug_get_embedded(GTK_PLUG(a->plug));
        if (!docked_there)
            schedule_place(a);
    } else if (ev->type == DestroyNotify && a->manager != None && ev->xdestroywindow.window == a->manager) {
        schedule_place(a);
    }
    return GDK_FILTER_CONTINUE;
}

void on_applet_show(GtkWidget*, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    if (!a->plug && !a->window)
        place(a);
}

void on_applet_destroy(GtkWidget*, gpointer data)
{
    auto* a = static_cast<Applet*>(data);
    a->destroyed = true;
    gdk_window_remove_filter(nullptr, watch_tray, a);
    if (a->place_idle)
        g_source_remove(a->place_idle);
    if (a->size_idle)
        g_source_remove(a->size_idle);
    GtkWidget* plug = a->plug;
    GtkWidget* window = a->window;
    a->plug = a->window = nullptr;
    if (plug)
        gtk_widget_destroy(plug);
    if (window)
        gtk_widget_destroy(window);
    if (the_applet == a) {
        the_applet = nullptr;
        quit_requested = true;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }
    delete a;
}

void install_style()
{
    // drawn flat, as a tray's other icons are: the picture alone, no
    // button face or frame; a press dims it
    static const char css[] =
        ".velmorax-applet button, .velmorax-applet button:hover, .velmorax-applet button:active,"
        " .velmorax-applet button:checked, .velmorax-applet button:focus {"
        " padding: 0; margin: 0; min-width: 0; min-height: 0; border: none; border-radius: 0;"
        " background: none; box-shadow: none; outline: none; text-shadow: none; -gtk-icon-shadow: none; }\n"
        ".velmorax-applet button:active { opacity: 0.6; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

Applet* applet_of(GtkWidget* widget)
{
    return widget ? static_cast<Applet*>(g_object_get_data(G_OBJECT(widget), APPLET_KEY)) : nullptr;
}

}  // namespace

bool applet_widget_init(const char* app_id, const char* app_version, int argc, char** argv, const GOptionEntry* options,
                        unsigned flags, GOptionContext** return_ctx)
{
    (void)flags;
    // GTK takes its options out of the vector; work on a copy of it
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int count = argc;
    char** vec = args.data();

    std::string summary = std::string(app_id ? app_id : "") + " " + (app_version ? app_version : "");
    GOptionContext* ctx = g_option_context_new(nullptr);
    g_option_context_set_summary(ctx, summary.c_str());
    if (options)
        g_option_context_add_main_entries(ctx, options, nullptr);
    g_option_context_add_group(ctx, gtk_get_option_group(TRUE));
    GError* error = nullptr;
    if (!g_option_context_parse(ctx, &count, &vec, &error)) {
        std::fprintf(stderr, "%s: %s\n", g_get_prgname() ? g_get_prgname() : "applet",
                     error ? error->message : _("cannot start"));
        std::exit(1);
    }
    if (app_id)
        g_set_application_name(app_id);
    if (return_ctx)
        *return_ctx = ctx;
    else
        g_option_context_free(ctx);
    return true;
}

GtkWidget* applet_widget_new(const char* id)
{
    static bool styled = false;
    if (!styled) {
        install_style();
        styled = true;
    }
    auto* a = new Applet;
    a->id = id ? id : "";
    a->widget = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(a->widget), FALSE);
    gtk_widget_set_name(a->widget, a->id.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(a->widget), "velmorax-applet");
    g_object_set_data(G_OBJECT(a->widget), APPLET_KEY, a);
    // the layer keeps the applet alive across hosts; destroy ends it
    g_object_ref_sink(a->widget);
    g_signal_connect(a->widget, "show", G_CALLBACK(on_applet_show), a);
    g_signal_connect(a->widget, "destroy", G_CALLBACK(on_applet_destroy), a);
    g_signal_connect(a->widget, "destroy", G_CALLBACK(g_object_unref), nullptr);

    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(nullptr, watch_tray, a);
    if (!the_applet)
        the_applet = a;
    return a->widget;
}

void applet_widget_add(GtkWidget* applet, GtkWidget* child)
{
    gtk_container_add(GTK_CONTAINER(applet), child);
}

void applet_widget_gtk_main()
{
    if (quit_requested)
        return;
    gtk_main();
}

void applet_widget_set_icon_name(GtkWidget* applet, const char* icon_name)
{
    Applet* a = applet_of(applet);
    if (!a)
        return;
    a->icon_name = icon_name ? icon_name : "";
    // the window manager shows it for the applet's own window too
    if (GList* icons = theme_icon_list(a->icon_name.c_str())) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }
    if (a->plug && gtk_plug_get_embedded(GTK_PLUG(a->plug)))
        on_plug_size_allocate(nullptr, nullptr, a);
    else if (a->window)
        set_picture_size(a, 0, false);
}

void applet_widget_set_tooltip(GtkWidget* applet, const char* text)
{
    // the applet itself, or the one that holds the widget given
    for (GtkWidget* w = applet; w; w = gtk_widget_get_parent(w))
        if (applet_of(w)) {
            gtk_widget_set_tooltip_text(w, text && *text ? text : nullptr);
            return;
        }
}
