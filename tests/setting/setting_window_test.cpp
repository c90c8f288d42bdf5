// The real settings window, built in this process against prepared files at
// the fixed paths: its widgets, what realizing it shows, what each control
// writes, Apply and its failure report, the keys and the test area.
#include "testsupport.h"

#include "apply.h"
#include "as_user.h"
#include "callbacks.h"
#include "interface.h"
#include "setting_fixture.h"
#include "touch_map.h"
#include "window_fixture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

using namespace vlxtest;
using settingtest::find_all;
using settingtest::pump;
using settingtest::ReadOnlyFile;
using settingtest::settings_with;
using settingtest::widget_named;
using settingtest::xconfig_text;

namespace {

// Each page sits in a scrolled holder (a scrolled window and its viewport)
// so that it scrolls on a small screen: the page of the notebook is the
// holder, the design's page widget is inside it.
GtkWidget* page_content(GtkWidget* page)
{
    // The checks here are EXPECT and not ASSERT because an ASSERT returns without a value and so
    // cannot stand in a function that returns one. When a holder is missing, the widget at hand is
    // returned, and the caller's comparison of names then fails instead of the test crashing on a
    // null child.
    EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(page)) << gtk_widget_get_name(page);
    if (!GTK_IS_SCROLLED_WINDOW(page))
        return page;
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(page));
    EXPECT_TRUE(GTK_IS_VIEWPORT(viewport));
    return GTK_IS_VIEWPORT(viewport) ? gtk_bin_get_child(GTK_BIN(viewport)) : viewport;
}

// The container of w in the design's tree: a page's holder does not count.
GtkWidget* design_parent(GtkWidget* w)
{
    // The three levels are tested together, viewport, scrolled window and notebook, so that a
    // viewport used anywhere else still counts as a container. For vbox4 the answer is note_main,
    // three levels up. A widget without a parent gives null, because the GTK type checks are false
    // for null.
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (GTK_IS_VIEWPORT(parent) && GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(parent)) &&
        GTK_IS_NOTEBOOK(gtk_widget_get_parent(gtk_widget_get_parent(parent))))
        return gtk_widget_get_parent(gtk_widget_get_parent(parent));
    return parent;
}

std::string active_text(GtkWidget* option_menu)
{
    return option_menu_text(option_menu);
}

// Item i of an option menu, as its own widget variable holds it.
GtkWidget* menu_item(GtkWidget* option_menu, int i)
{
    // The arrays are filled at each call because every new window makes new items and sets these
    // variables again. A menu other than the port's is taken to be the speed's, and i must be 0 to
    // 3.
    GtkWidget* const ports[] = {optionmenu_comport_menu_item_com1, optionmenu_comport_menu_item_com2,
                                optionmenu_comport_menu_item_com3, optionmenu_comport_menu_item_com4};
    GtkWidget* const speeds[] = {optionmenu_baudrate_menu_item_2400, optionmenu_baudrate_menu_item_9600,
                                 optionmenu_baudrate_menu_item_14400, optionmenu_baudrate_menu_item_19200};
    return option_menu == optionmenu_comport ? ports[i] : speeds[i];
}

// Chooses item i as a click on it in the open menu does.
void choose(GtkWidget* option_menu, int i)
{
    // Activating the item sends its signal even when the menu already shows that item, which
    // setting the shown index would not do. The test that chooses the shown item depends on this.
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(option_menu, i)));
}

bool active(GtkWidget* toggle)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}
int scale_value(GtkWidget* scale)
{
    return static_cast<int>(gtk_range_get_value(GTK_RANGE(scale)));
}

std::vector<GtkWidget*> visible_dialogs()
{
    // The list's nodes are freed here but the widgets are not owned by the caller, so a pointer is
    // good only until its dialog is destroyed. Returning a vector lets TearDown destroy dialogs
    // without walking a list of toplevels that changes under it.
    std::vector<GtkWidget*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    return found;
}

// The one dialog on the screen, or null; more than one fails the test.
GtkWidget* visible_dialog()
{
    // With no dialog the result is null, which callers check before they read its texts. Having
    // more than one is a failed check but does not stop the test; the last one found is returned.
    const auto found = visible_dialogs();
    EXPECT_LE(found.size(), 1u) << "more than one dialog";
    return found.empty() ? nullptr : found.back();
}

std::string dialog_text(GtkWidget* dialog, const char* which = "secondary-text")
{
    // A message dialog has its headline in the property text and the details in secondary-text.
    // g_object_get hands over a copy that has to be freed, and an unset text comes back as null,
    // which is turned into an empty string.
    gchar* t = nullptr;
    g_object_get(dialog, which, &t, nullptr);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

class SettingWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // gtk_init would end the whole process when there is no display; gtk_init_check returns
        // false instead, so the suite fails with a message.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        // The program's folder is where the window looks for its pictures, so it is set to that of
        // the real program before any window is realized.
        get_app_path(bin_path("vlx_setting").c_str());
    }

    void SetUp() override
    {
        // The records are globals that outlive a test, and the files are at fixed paths. Both are
        // cleared here so that values edited or saved by one test cannot show up in the window of
        // the next.
        MainConfigData = DefaultConfigData;
        TempConfigData = {};
        MainPortConfigData = {};
        TempPortConfigData = {};
        unlink(SETTING_FILE);
        unlink(XCONFIG_FILE);
    }

    void TearDown() override
    {
        // Several tests call TearDown and SetUp themselves to get a second window, so this must
        // work at any point, also with no window open. Clearing wnd_main keeps a later call from
        // destroying the same window twice, and the last pump lets GTK finish the destruction
        // before a new window is built.
        for (GtkWidget* d : visible_dialogs())
            gtk_widget_destroy(d);
        if (wnd_main)
            gtk_widget_destroy(wnd_main);
        wnd_main = nullptr;
        pump();
    }

    // Builds and realizes the window over the given files (nullptr: absent).
    void open(const ConfigData* settings, const std::string* xconfig)
    {
        // A null argument writes nothing; it does not remove a file. A test may therefore put its
        // own damaged file in place after SetUp and then pass nullptr. The files have to be
        // written before the realize, which is when the stored values are read.
        if (settings)
            write_file(SETTING_FILE, config_text(*settings));
        if (xconfig)
            write_file(XCONFIG_FILE, *xconfig);
        create_wnd_main();
        // Realizing without showing is enough for the stored values to be loaded and the widgets
        // to be filled, so most tests need no window on the screen.
        gtk_widget_realize(wnd_main);
    }

    void show_mapped()
    {
        gtk_widget_show(wnd_main);
        // The window becomes mapped only as GTK handles its events, so the condition runs the
        // event loop itself on each try; waiting without pump would time out.
        ASSERT_TRUE(wait_until([] {
            pump();
            return gtk_widget_get_mapped(wnd_main) != 0;
        }));
        // Keys sent by xdotool go to the window that has the focus, so the focus is set explicitly
        // here. The X id can be read because a mapped window has its GDK window.
        Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(wnd_main));
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(xid)}));
        pump();
    }
};

// ---- the window as built ---------------------------------------------------------

TEST_F(SettingWindow, EveryWidgetHasItsContainerPackingSizeAndBorder)
{
    create_wnd_main();
    // name, container, expand, fill, padding (-1: not a box child), width,
    // height (-1: natural), border width; rows of one container in order
    struct Row {
        const char* name;
        const char* parent;
        int expand, fill, padding, width, height, border;
    };
    // A -1 in the first three numbers skips the packing check, as the parent is no box; a -1 for
    // width or height is what GTK returns when no size was requested; a -1 for the border marks
    // widgets that are no containers, such as labels and scales, on which a border cannot be asked
    // for.
    const Row rows[] = {
        {"vbox1", "wnd_main", -1, -1, -1, -1, -1, 0},
        {"vbox2", "vbox1", 1, 1, 0, -1, -1, 0},
        {"note_main", "vbox2", 1, 1, 6, -1, -1, 0},
        {"vbox4", "note_main", -1, -1, -1, -1, -1, 0},
        {"frame1", "vbox4", 1, 1, 5, -1, -1, 0},
        {"vbox6", "frame1", -1, -1, -1, -1, -1, 0},
        {"radio_emulation_notuse", "vbox6", 0, 0, 0, -1, -1, 0},
        {"radio_emulation_touch", "vbox6", 0, 0, 0, -1, -1, 0},
        {"radio_emulation_release", "vbox6", 0, 0, 0, -1, -1, 0},
        {"frame2", "vbox4", 1, 1, 5, -1, -1, 0},
        {"vbox7", "frame2", -1, -1, -1, -1, -1, 0},
        {"hbox6", "vbox7", 1, 1, 0, -1, -1, 0},
        {"vbox9", "hbox6", 1, 1, 0, -1, -1, 0},
        {"hbox7", "vbox9", 1, 1, 0, -1, -1, 0},
        {"label9", "hbox7", 0, 0, 7, -1, -1, -1},
        {"hscale_doubleclick_area", "hbox7", 1, 1, 12, -1, -1, -1},
        {"hbox8", "vbox9", 1, 1, 0, -1, -1, 0},
        {"label10", "hbox8", 0, 0, 2, -1, -1, -1},
        {"hscale_doubleclick_speed", "hbox8", 1, 1, 12, -1, -1, -1},
        {"GtkButton", "hbox6", 1, 1, 0, -1, -1, 0},  // btn_doubleclick_area, unnamed
        {"frame3", "vbox4", 1, 1, 5, -1, -1, 0},
        {"vbox8", "frame3", -1, -1, -1, -1, -1, 0},
        {"hbox4", "vbox8", 1, 1, 0, -1, -1, 0},
        {"label7", "hbox4", 0, 0, 22, -1, -1, -1},
        {"hscale_sound_tone", "hbox4", 1, 1, 24, -1, -1, -1},
        {"hbox5", "vbox8", 1, 1, 0, -1, -1, 0},
        {"label8", "hbox5", 0, 0, 12, -1, -1, -1},
        {"hscale_sound_duration", "hbox5", 1, 1, 24, -1, -1, -1},
        {"checkbutton_sound", "vbox8", 0, 0, 0, -1, -1, 0},
        {"hbox2", "vbox4", 1, 1, 5, -1, -1, 0},
        {"vbox5", "hbox2", 1, 1, 0, -1, -1, 0},
        {"checkbutton_hidepointer", "vbox5", 0, 0, 0, -1, -1, 0},
        {"checkbutton_rightbutton", "vbox5", 0, 0, 0, -1, -1, 0},
        {"btn_calibration", "hbox2", 0, 0, 6, 151, -1, 8},
        {"vbox10", "note_main", -1, -1, -1, -1, -1, 0},
        {"vbox11", "vbox10", 1, 1, 0, -1, -1, 0},
        {"vbox12", "vbox11", 1, 1, 0, -1, -1, 0},
        {"hbox11", "vbox12", 0, 1, 0, -1, -1, 9},
        {"label11", "hbox11", 0, 0, 5, -1, -1, -1},
        {"optionmenu_comport", "hbox11", 0, 0, 18, -1, -1, 0},
        {"hbox12", "vbox12", 0, 1, 0, -1, -1, 9},
        {"label12", "hbox12", 0, 0, 5, -1, -1, -1},
        {"optionmenu_baudrate", "hbox12", 0, 0, 10, -1, -1, 0},
        {"hbox_monitor", "vbox12", 0, 1, 0, -1, -1, 9},  // shown only with several monitors
        {"label_monitor", "hbox_monitor", 0, 0, 5, -1, -1, -1},
        {"combobox_monitor", "hbox_monitor", 0, 0, 10, -1, -1, 0},
        {"vbox13", "vbox12", 1, 1, 0, -1, -1, 0},
        {"hbox13", "vbox13", 0, 1, 0, -1, -1, 9},
        {"label13", "hbox13", 0, 0, 5, -1, -1, -1},
        {"label_driverversion", "hbox13", 0, 0, 10, -1, -1, -1},
        {"vbox15", "vbox13", 1, 1, 0, -1, -1, 0},
        {"hbox14", "note_main", -1, -1, -1, -1, -1, 0},
        {"vbox14", "hbox14", 1, 1, 0, -1, -1, 0},
        {"pixmap_logo", "vbox14", 1, 1, 0, -1, -1, -1},
        {"label15", "vbox14", 0, 0, 15, -1, -1, -1},
        {"vbox3", "vbox2", 0, 0, 0, -1, -1, 0},
        {"hbox1", "vbox3", 1, 1, 0, -1, 47, 0},
        {"btn_ok", "hbox1", 0, 0, 6, 86, -1, 5},
        {"btn_apply", "hbox1", 0, 0, 6, 86, -1, 5},
        {"btn_cancel", "hbox1", 0, 0, 6, 86, -1, 6},
    };
    // The names are collected under their parents in table order and later compared with the real
    // children, so a child that is missing, extra or out of order fails, even if its own row is
    // right. Containers that are no row's parent, such as vbox15, are not compared.
    std::map<std::string, std::vector<std::string>> children_in_order;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The test area's button was given no name, so GTK reports its class name. widget_named
        // could not tell it from other unnamed buttons, and it is reached through its variable;
        // the same class name then matches in the comparison of children.
        GtkWidget* w = strcmp(r.name, "GtkButton") == 0 ? btn_doubleclick_area : widget_named(r.name);
        ASSERT_NE(w, nullptr);
        // This reads the widget's own visible flag, not whether it is on the screen, so it works
        // although the window is not shown in this test.
        EXPECT_EQ(gtk_widget_get_visible(w), strcmp(r.name, "hbox_monitor") != 0);
        GtkWidget* parent = design_parent(w);
        ASSERT_NE(parent, nullptr);
        EXPECT_STREQ(gtk_widget_get_name(parent), r.parent);
        if (r.expand >= 0) {
            gboolean expand, fill;
            guint padding;
            GtkPackType pack;
            gtk_box_query_child_packing(GTK_BOX(parent), w, &expand, &fill, &padding, &pack);
            EXPECT_EQ(expand, r.expand);
            EXPECT_EQ(fill, r.fill);
            EXPECT_EQ(static_cast<int>(padding), r.padding);
            EXPECT_EQ(pack, GTK_PACK_START);
        }
        int width, height;
        gtk_widget_get_size_request(w, &width, &height);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(height, r.height);
        if (r.border >= 0) {
            EXPECT_EQ(static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(w))), r.border);
        }
        children_in_order[r.parent].push_back(r.name);
    }
    for (const auto& [parent, names] : children_in_order) {
        if (parent == "note_main")
            continue;  // its internal tab labels are checked below
        std::vector<std::string> actual;
        // For a frame, GTK lists the title label among the children, so only the child held as its
        // content is taken. For frame1 that leaves vbox6 as the single name.
        GtkWidget* container = widget_named(parent.c_str());
        GList* kids = gtk_container_get_children(GTK_CONTAINER(container));
        for (GList* l = kids; l; l = l->next)
            if (!GTK_IS_FRAME(container) || l->data == gtk_bin_get_child(GTK_BIN(container)))
                actual.push_back(gtk_widget_get_name(GTK_WIDGET(l->data)));  // not a frame's title
        g_list_free(kids);
        EXPECT_EQ(actual, names) << "children of " << parent;
    }
    EXPECT_STREQ(gtk_widget_get_name(gtk_bin_get_child(GTK_BIN(btn_doubleclick_area))), "pixmap_doubleclick_area");

    std::vector<GtkWidget*> all;
    find_all(wnd_main, all);
    // The name prefix picks out the boxes of the design, as GTK may build boxes of its own inside
    // other widgets.
    int boxes = 0;
    for (GtkWidget* w : all) {
        const char* name = gtk_widget_get_name(w);
        if (GTK_IS_BOX(w) && (strncmp(name, "vbox", 4) == 0 || strncmp(name, "hbox", 4) == 0)) {
            ++boxes;
            EXPECT_FALSE(gtk_box_get_homogeneous(GTK_BOX(w))) << name;
            EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(w)), 0) << name;
        }
    }
    // The total equals the number of table rows whose name starts with vbox or hbox, hbox_monitor
    // included. A box added to the window without a row fails here, and a new row needs this
    // number raised.
    EXPECT_EQ(boxes, 27);
}

TEST_F(SettingWindow, PagesTabsTextsAndKeysAreThoseOfTheDesign)
{
    create_wnd_main();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(wnd_main)), "Velmorax Setting");

    GtkNotebook* note = GTK_NOTEBOOK(widget_named("note_main"));
    ASSERT_EQ(gtk_notebook_get_n_pages(note), 3);
    // Each entry holds the name of the page's widget, the name of its tab label and the tab's
    // text, in the order of the pages. The page widget is reached through page_content, since the
    // notebook itself holds the scrolled holder.
    const char* pages[][3] = {
        {"vbox4", "label3", "Touch Setting"}, {"vbox10", "label4", "Diagnostics"}, {"hbox14", "label5", "About"}};
    for (int i = 0; i < 3; ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(note, i);
        EXPECT_STREQ(gtk_widget_get_name(page_content(page)), pages[i][0]);
        GtkWidget* tab = gtk_notebook_get_tab_label(note, page);
        EXPECT_STREQ(gtk_widget_get_name(tab), pages[i][1]);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tab)), pages[i][2]);
    }
    EXPECT_EQ(gtk_notebook_get_tab_pos(note), GTK_POS_TOP);

    struct Text {
        const char* name;
        const char* text;
    };
    const Text texts[] = {
        {"frame1", "Button Emulation"},
        {"frame2", "Double Click"},
        {"frame3", "Touch Sound"},
        {"radio_emulation_notuse", "Not Use"},
        {"radio_emulation_touch", "Click On Touch"},
        {"radio_emulation_release", "Click On Release"},
        {"label9", "Area"},
        {"label10", "Speed"},
        {"label7", "Tone"},
        {"label8", "Duration"},
        {"checkbutton_sound", "Use Sound"},
        {"checkbutton_hidepointer", "Hide Mouse Pointer"},
        {"checkbutton_rightbutton", "Right Button"},
        {"btn_calibration", "Calibration"},
        {"label11", "Com Port"},
        {"label12", "Baud Rate"},
        {"label13", "Driver version"},
        {"label_driverversion", "1.0.0"},
        {"label15", "Velmorax Touch-Screen Driver\n\nVelmorax Co., Ltd.\n"},
        {"btn_ok", "OK"},
        {"btn_apply", "Apply"},
        {"btn_cancel", "Cancel"},
    };
    for (const auto& t : texts) {
        GtkWidget* w = widget_named(t.name);
        ASSERT_NE(w, nullptr);
        // A frame, a label and a button keep their text in different places: a button's is in its
        // child label. gtk_label_get_text leaves out the mnemonic underscore, so btn_ok gives OK
        // here, while the label with the underscore is compared further down.
        if (GTK_IS_FRAME(w))
            EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(w)), t.text);
        else if (GTK_IS_LABEL(w))
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w)), t.text);
        else
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w)))), t.text) << t.name;
    }

    // the underlined letters, and each an Alt accelerator of its button
    struct Key {
        const char* name;
        const char* label;
        guint key;
    };
    const Key keys[] = {
        {"btn_ok", "_OK", GDK_KEY_o}, {"btn_apply", "_Apply", GDK_KEY_a}, {"btn_cancel", "_Cancel", GDK_KEY_c}};
    // The list of groups belongs to the window and is not freed here. Exactly one group is
    // expected, because the query below looks only into the first.
    GSList* groups = gtk_accel_groups_from_object(G_OBJECT(wnd_main));
    ASSERT_EQ(g_slist_length(groups), 1u);
    for (const auto& k : keys) {
        GtkLabel* label = GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget_named(k.name))));
        EXPECT_STREQ(gtk_label_get_label(label), k.label);
        EXPECT_EQ(gtk_label_get_mnemonic_keyval(label), k.key);
        guint count = 0;
        // The entry has to be registered for the plain letter with Alt. A count of 0 means the
        // underline shows a key that has no accelerator in the group, and 2 means the same key was
        // added twice. The array returned belongs to the group, so it is not freed.
        GtkAccelGroupEntry* e = gtk_accel_group_query(GTK_ACCEL_GROUP(groups->data), k.key, GDK_MOD1_MASK, &count);
        EXPECT_EQ(count, 1u) << k.name;
        (void)e;
    }
}

TEST_F(SettingWindow, BeforeTheRealizeTheWidgetsShowTheBuiltValues)
{
    // The window is created but not realized, so no stored value has been loaded and what shows is
    // what the building code set.
    create_wnd_main();
    EXPECT_TRUE(active(radio_emulation_notuse));
    EXPECT_FALSE(active(radio_emulation_touch));
    EXPECT_FALSE(active(radio_emulation_release));
    EXPECT_FALSE(active(checkbutton_sound));
    EXPECT_FALSE(active(checkbutton_hidepointer));
    EXPECT_FALSE(active(checkbutton_rightbutton));
    EXPECT_EQ(active_text(optionmenu_comport), "COM1");
    EXPECT_EQ(active_text(optionmenu_baudrate), "14400");

    struct Scale {
        GtkWidget* w;
        double value, lower, upper, step;
    };
    // The numbers are the starting value, the lower and upper end and the step. Each scale starts
    // at its lower end, which differs from what the realize puts in later, such as 30 for the
    // area.
    const Scale scales[] = {{hscale_doubleclick_area, 10, 10, 200, 1},
                            {hscale_doubleclick_speed, 100, 100, 900, 50},
                            {hscale_sound_tone, 100, 100, 2000, 10},
                            {hscale_sound_duration, 100, 100, 350, 10}};
    for (const auto& s : scales) {
        SCOPED_TRACE(gtk_widget_get_name(s.w));
        GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(s.w));
        EXPECT_EQ(gtk_adjustment_get_value(a), s.value);
        EXPECT_EQ(gtk_adjustment_get_lower(a), s.lower);
        EXPECT_EQ(gtk_adjustment_get_upper(a), s.upper);
        EXPECT_EQ(gtk_adjustment_get_step_increment(a), s.step);
        EXPECT_EQ(gtk_adjustment_get_page_increment(a), 0);
        // A GTK range can reach its upper end less the page size. With a page size of 10 the
        // duration would stop at 340; with 0 it reaches 350.
        EXPECT_EQ(gtk_adjustment_get_page_size(a), 0);
        EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(s.w)), 0);
        EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(s.w)), GTK_ORIENTATION_HORIZONTAL);
    }

    const char* ports[] = {"COM1", "COM2", "COM3", "COM4"};
    const char* bauds[] = {"2400", "9600", "14400", "19200"};
    for (GtkWidget* menu : {optionmenu_comport, optionmenu_baudrate}) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(option_menu_menu(menu)));
        EXPECT_EQ(g_list_length(items), 4u);
        for (int i = 0; i < 4; ++i) {
            // The pointer comparison ties the variable of each item to its place in the menu. If
            // two were swapped, menu_item and every test that chooses by index would pick the
            // wrong entry.
            EXPECT_EQ(g_list_nth_data(items, i), menu_item(menu, i));
            EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(menu_item(menu, i))),
                         (menu == optionmenu_comport ? ports : bauds)[i]);
            EXPECT_STREQ(gtk_widget_get_name(menu_item(menu, i)), "GtkMenuItem") << "the items get no name";
        }
        g_list_free(items);
    }
    // Choosing each item in turn shows that the shown text and the shown index follow the choice
    // even before the realize.
    for (int i = 0; i < 4; ++i) {
        choose(optionmenu_comport, i);
        choose(optionmenu_baudrate, i);
        EXPECT_EQ(active_text(optionmenu_comport), ports[i]);
        EXPECT_EQ(active_text(optionmenu_baudrate), bauds[i]);
        EXPECT_EQ(option_menu_shown(optionmenu_comport), i);
    }
    // nothing is connected to the menus yet: choosing wrote nothing
    EXPECT_STREQ(MainPortConfigData.Port, "");
    EXPECT_STREQ(MainPortConfigData.Baud, "");

    // Before the realize both images hold a one-pixel picture. With an alpha channel a pixel has
    // four bytes, so byte 3 is its opacity, and 0 means that nothing is seen.
    for (GtkWidget* image : {pixmap_logo, pixmap_doubleclick_area}) {
        GdkPixbuf* p = gtk_image_get_pixbuf(GTK_IMAGE(image));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(p), 1);
        EXPECT_EQ(gdk_pixbuf_get_height(p), 1);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(p));
        EXPECT_EQ(gdk_pixbuf_get_pixels(p)[3], 0) << "the placeholder is transparent";
    }
}

// ---- the realize --------------------------------------------------------------

void stored_touch_settings(ConfigData& d)
{
    // The scale values lie on the ends of their ranges and must be shown unchanged. Right_Button
    // is 2, neither off nor on: the box must show off while the working copy keeps the 2.
    // Calibration_Mode is set so that the test can see it cleared.
    d.Button_Emulation = 1, d.Hide_Pointer = 1, d.Right_Button = 2, d.Sound = 1;
    d.DoubleClick_Area = 200, d.DoubleClick_Speed = 900, d.Sound_Tone = 2000, d.Sound_Duration = 100;
    d.Calibration_Mode = 1, d.x = 5, d.y = 7;
}
void stored_out_of_range(ConfigData& d)
{
    // Each scale value here lies outside its range: 5 becomes 10, 950 becomes 900, 50 becomes 100
    // and 1000 becomes 350. A Sound of 7 shows as off, as only 1 counts as on.
    d.Button_Emulation = 2, d.DoubleClick_Area = 5, d.DoubleClick_Speed = 950, d.Sound_Tone = 50;
    d.Sound_Duration = 1000, d.Hide_Pointer = 0, d.Sound = 7;
}
void stored_unknown_emulation(ConfigData& d)
{
    // No radio button stands for 5, so Not Use is shown, but the 5 has to stay in the working copy
    // so that Apply does not change a value the user did not touch.
    d.Button_Emulation = 5, d.Right_Button = 1;
}

TEST_F(SettingWindow, RealizeShowsTheStoredSettingsAndPort)
{
    struct Row {
        const char* what;
        void (*change)(ConfigData&);  // nullptr: no settings file
        bool xfile;
        const char* port;
        const char* baud;
        // This is a pointer to the widget variable and not to the widget, because the table is
        // built before the first window exists and each row opens a new one. It is followed only
        // after open.
        GtkWidget** radio;
        int emulation;  // the working copy's Button_Emulation afterwards
        bool hide, right, sound;
        int area, speed, tone, duration;  // shown, and in the working copy
        const char* port_shown;
        const char* baud_shown;
    };
    const Row rows[] = {
        {"no files", nullptr, false, "", "", &radio_emulation_notuse, 0, false, false, false, 30, 300, 1000, 350,
         "COM1", "14400"},
        {"stored settings", stored_touch_settings, true, "/dev/ttyS2", "19200", &radio_emulation_touch, 1, true, false,
         true, 200, 900, 2000, 100, "COM3", "19200"},
        {"out of range, two-digit port, 2400 inside", stored_out_of_range, true, "/dev/ttyS10", "124000",
         &radio_emulation_release, 2, false, false, false, 10, 900, 100, 350, "COM1", "2400"},
        {"unknown emulation, no device, unknown speed", stored_unknown_emulation, true, "", "115200",
         &radio_emulation_notuse, 5, false, true, false, 30, 300, 1000, 350, "COM1", "14400"},
        {"last port, 9600", nullptr, true, "/dev/ttyS3", "9600", &radio_emulation_notuse, 0, false, false, false, 30,
         300, 1000, 350, "COM4", "9600"},
        {"first port, first speed", nullptr, true, "/dev/ttyS0", "2400", &radio_emulation_notuse, 0, false, false,
         false, 30, 300, 1000, 350, "COM1", "2400"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs a new window over its own files, so the fixture's two steps are run by
        // hand; on the first row they have no window to close.
        TearDown();
        SetUp();
        // The record is made even for a row without a settings file. Nothing is written then, and
        // it serves as the expected content for the comparisons below.
        ConfigData stored = settings_with(r.change);
        std::string xconfig = xconfig_text(r.port, r.baud);
        open(r.change ? &stored : nullptr, r.xfile ? &xconfig : nullptr);

        EXPECT_TRUE(active(*r.radio));
        EXPECT_EQ(MainConfigData.Button_Emulation, r.emulation);
        EXPECT_EQ(active(checkbutton_hidepointer), r.hide);
        EXPECT_EQ(active(checkbutton_rightbutton), r.right);
        EXPECT_EQ(active(checkbutton_sound), r.sound);
        // a flag other than 1 shows off and is kept as stored
        EXPECT_EQ(MainConfigData.Hide_Pointer, stored.Hide_Pointer);
        EXPECT_EQ(MainConfigData.Right_Button, stored.Right_Button);
        EXPECT_EQ(MainConfigData.Sound, stored.Sound);

        EXPECT_EQ(scale_value(hscale_doubleclick_area), r.area);
        EXPECT_EQ(scale_value(hscale_doubleclick_speed), r.speed);
        EXPECT_EQ(scale_value(hscale_sound_tone), r.tone);
        EXPECT_EQ(scale_value(hscale_sound_duration), r.duration);
        EXPECT_EQ(MainConfigData.DoubleClick_Area, r.area);
        EXPECT_EQ(MainConfigData.DoubleClick_Speed, r.speed);
        EXPECT_EQ(MainConfigData.Sound_Tone, r.tone);
        EXPECT_EQ(MainConfigData.Sound_Duration, r.duration);

        // A calibration mode left in the file is cleared on loading, while fields without a
        // widget, such as MaximumX and x, arrive in the working copy as stored.
        EXPECT_EQ(MainConfigData.Calibration_Mode, 0);
        EXPECT_EQ(MainConfigData.MaximumX, stored.MaximumX);
        EXPECT_EQ(MainConfigData.x, stored.x);

        EXPECT_EQ(active_text(optionmenu_comport), r.port_shown);
        EXPECT_EQ(active_text(optionmenu_baudrate), r.baud_shown);
        // showing the stored port and speed writes nothing
        EXPECT_STREQ(MainPortConfigData.Port, r.xfile ? r.port : "");
        EXPECT_STREQ(MainPortConfigData.Baud, r.xfile ? r.baud : "");
        // Values brought into range are changed in memory only. In the out-of-range row the
        // working copy holds a duration of 350 while the file still says 1000, until an Apply
        // writes it.
        EXPECT_EQ(read_file(SETTING_FILE), r.change ? config_text(stored) : "");
    }
}

TEST_F(SettingWindow, RealizePutsThePicturesInBeforeTheWindowIsMapped)
{
    // No files are needed, as the pictures come from the program's folder. The window is realized
    // but not shown, so whatever is found now was loaded by the realize.
    open(nullptr, nullptr);
    ASSERT_NE(gdkpixmap_logo, nullptr);
    ASSERT_NE(gdkpixmap_rightbutton_1, nullptr);
    ASSERT_NE(gdkpixmap_rightbutton_2, nullptr);
    // A width above 100 tells the real logo from the one-pixel placeholder it replaces.
    EXPECT_GT(gdk_pixbuf_get_width(gdkpixmap_logo), 100);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(pixmap_logo)), gdkpixmap_logo);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(pixmap_doubleclick_area)), gdkpixmap_rightbutton_1);

    // the two pictures of the test area are clearly different
    GdkPixbuf* a = gdkpixmap_rightbutton_1;
    GdkPixbuf* b = gdkpixmap_rightbutton_2;
    // The loop below reads both pictures up to the length of the first, so the equal length must
    // be established before it, or the second could be read past its end.
    ASSERT_EQ(gdk_pixbuf_get_byte_length(a), gdk_pixbuf_get_byte_length(b));
    size_t differ = 0, n = gdk_pixbuf_get_byte_length(a);
    for (size_t i = 0; i < n; ++i)
        differ += gdk_pixbuf_read_pixels(a)[i] != gdk_pixbuf_read_pixels(b)[i];
    // More than a tenth of the bytes must differ, so that a double press gives a change the user
    // can see and not two nearly equal pictures.
    EXPECT_GT(differ, n / 10);

    // a fresh window, shown as main does: realized before it is mapped
    TearDown();
    SetUp();
    ConfigData stored = settings_with([](ConfigData& d) { d.Sound = 1; });
    write_file(SETTING_FILE, config_text(stored));
    create_wnd_main();
    // The handler is passed to GTK as a plain function pointer, so its lambda cannot capture
    // anything; a static variable is how it hands its result back. It is set to false afterwards
    // as well, because the initial value is given only once per process.
    static bool ready_at_map;
    ready_at_map = false;
    g_signal_connect(wnd_main, "map", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         ready_at_map = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(checkbutton_sound)) &&
                                        gtk_image_get_pixbuf(GTK_IMAGE(pixmap_logo)) == gdkpixmap_logo;
                     }),
                     nullptr);
    show_mapped();
    EXPECT_TRUE(ready_at_map);
}

TEST_F(SettingWindow, MissingPicturesLeaveTheImagesEmpty)
{
    TempDir empty;
    std::string saved = App_Path;
    // The folder of the given path becomes the place to look for pictures, and this one is empty.
    // The saved path is put back right after open, as the path is global and later tests need the
    // real pictures.
    get_app_path((empty / "vlx_setting").c_str());
    open(nullptr, nullptr);
    strcpy(App_Path, saved.c_str());
    // The images end up empty rather than keeping the transparent placeholder, so a failed load
    // also replaces what was built in.
    EXPECT_EQ(gdkpixmap_logo, nullptr);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(pixmap_logo)), nullptr);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(pixmap_doubleclick_area)), nullptr);
    get_app_path(bin_path("vlx_setting").c_str());
}

// ---- the controls -------------------------------------------------------------

TEST_F(SettingWindow, EachControlWritesItsField)
{
    // The stored emulation is 1 so that the first row, Not Use, is a real change: making a radio
    // button active that already is sends no signal and would write nothing.
    ConfigData stored = settings_with([](ConfigData& d) { d.Button_Emulation = 1; });
    std::string xconfig = xconfig_text("/dev/ttyS2", "19200");
    open(&stored, &xconfig);
    auto toggle = [](GtkWidget* w, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on); };
    auto slide = [](GtkWidget* w, double v) { gtk_range_set_value(GTK_RANGE(w), v); };
    auto pick = [](GtkWidget* w, int i) { choose(w, i); };
    auto& c = MainConfigData;
    auto& p = MainPortConfigData;
    // applied in order, each row on the state the rows before it left
    struct Row {
        const char* what;
        std::function<void()> act;
        std::function<bool()> wrote;
    };
    // The order matters. The port starts at COM3 and the speed at 19200, so those two are chosen
    // last, after the others have moved away from them, and a pass shows that they were really
    // written. The duration of 900 is held at 350 by the scale before it reaches the record.
    const Row rows[] = {
        {"Not Use", [&] { toggle(radio_emulation_notuse, true); }, [&] { return c.Button_Emulation == 0; }},
        {"Click On Release", [&] { toggle(radio_emulation_release, true); }, [&] { return c.Button_Emulation == 2; }},
        {"Click On Touch", [&] { toggle(radio_emulation_touch, true); }, [&] { return c.Button_Emulation == 1; }},
        {"Use Sound on", [&] { toggle(checkbutton_sound, true); }, [&] { return c.Sound == 1; }},
        {"Use Sound off", [&] { toggle(checkbutton_sound, false); }, [&] { return c.Sound == 0; }},
        {"Hide Mouse Pointer on", [&] { toggle(checkbutton_hidepointer, true); }, [&] { return c.Hide_Pointer == 1; }},
        {"Hide Mouse Pointer off", [&] { toggle(checkbutton_hidepointer, false); },
         [&] { return c.Hide_Pointer == 0; }},
        {"Right Button on", [&] { toggle(checkbutton_rightbutton, true); }, [&] { return c.Right_Button == 1; }},
        {"Right Button off", [&] { toggle(checkbutton_rightbutton, false); }, [&] { return c.Right_Button == 0; }},
        {"Area", [&] { slide(hscale_doubleclick_area, 57); }, [&] { return c.DoubleClick_Area == 57; }},
        {"Speed", [&] { slide(hscale_doubleclick_speed, 450); }, [&] { return c.DoubleClick_Speed == 450; }},
        {"Tone", [&] { slide(hscale_sound_tone, 1230); }, [&] { return c.Sound_Tone == 1230; }},
        {"Duration", [&] { slide(hscale_sound_duration, 200); }, [&] { return c.Sound_Duration == 200; }},
        {"Duration past its end", [&] { slide(hscale_sound_duration, 900); }, [&] { return c.Sound_Duration == 350; }},
        {"COM1", [&] { pick(optionmenu_comport, 0); }, [&] { return strcmp(p.Port, "/dev/ttyS0") == 0; }},
        {"COM2", [&] { pick(optionmenu_comport, 1); }, [&] { return strcmp(p.Port, "/dev/ttyS1") == 0; }},
        {"COM4", [&] { pick(optionmenu_comport, 3); }, [&] { return strcmp(p.Port, "/dev/ttyS3") == 0; }},
        {"COM3", [&] { pick(optionmenu_comport, 2); }, [&] { return strcmp(p.Port, "/dev/ttyS2") == 0; }},
        {"2400", [&] { pick(optionmenu_baudrate, 0); }, [&] { return strcmp(p.Baud, "2400") == 0; }},
        {"9600", [&] { pick(optionmenu_baudrate, 1); }, [&] { return strcmp(p.Baud, "9600") == 0; }},
        {"14400", [&] { pick(optionmenu_baudrate, 2); }, [&] { return strcmp(p.Baud, "14400") == 0; }},
        {"19200", [&] { pick(optionmenu_baudrate, 3); }, [&] { return strcmp(p.Baud, "19200") == 0; }},
    };
    for (const auto& r : rows) {
        ConfigData before = MainConfigData;
        r.act();
        EXPECT_TRUE(r.wrote()) << r.what;
        // nothing but the control's own field moved, and no file was touched
        int changed = 0;
        // At most one of the settings may move. A radio row toggles two buttons, the old one off
        // and the new one on, yet must change one field. The port and speed rows change none of
        // these, as they write to the other record, so the limit is one and not exactly one.
        for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
            changed += (&before.MaximumX)[i] != (&MainConfigData.MaximumX)[i];
        EXPECT_LE(changed, 1) << r.what;
    }
    EXPECT_EQ(read_file(SETTING_FILE), config_text(stored));
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig);
}

TEST_F(SettingWindow, MenuItemWritesItsTextAndLeavesTheRestOfTheField)
{
    open(nullptr, nullptr);
    // The path has nineteen characters and, with its terminator, fills all twenty bytes of Port,
    // so every byte behind a shorter text is known.
    memcpy(MainPortConfigData.Port, "/dev/ttyUSB12345678", 20);
    choose(optionmenu_comport, 1);
    EXPECT_STREQ(MainPortConfigData.Port, "/dev/ttyS1");
    // The new path takes ten characters and a terminator, bytes 0 to 10. From byte 11 on the old
    // 12345678 and its terminator must still be there, nine bytes in all, which shows that the
    // write stops at its own terminator.
    EXPECT_EQ(memcmp(MainPortConfigData.Port + 11, "12345678", 9), 0);
}

// ---- Apply --------------------------------------------------------------------

TEST_F(SettingWindow, ApplyWritesTheWorkingCopyAndThePortOnlyWhenItDiffers)
{
    ConfigData stored = settings_with([](ConfigData& d) {
        d.Calibration_Mode = 1, d.Button_Emulation = 5, d.x = 40, d.y = 50, d.down_up = 1, d.button = 3;
    });
    std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    open(&stored, &xconfig);

    // Apply is called with nothing edited, so each difference from the stored file comes from
    // loading and applying themselves.
    ASSERT_TRUE(apply_settings());
    auto written = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(written);
    ConfigData expect = stored;
    // The mode was cleared and the default duration of 1000 brought to 350 when the window loaded;
    // x and y are set to -1 by the save. The down_up and button values must come through as the
    // file has them.
    expect.Calibration_Mode = 0, expect.x = -1, expect.y = -1, expect.Sound_Duration = 350;
    EXPECT_EQ(config_text(*written), config_text(expect)) << "Button_Emulation 5 is written back unchanged";
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig) << "same port and speed: not rewritten";

    // the same port picked again: still nothing to rewrite
    choose(optionmenu_comport, 2);
    // Moving to COM3 and back to COM2 leaves the same port as in the file. The comparison is of
    // values, so having touched the menu does not cause a rewrite.
    choose(optionmenu_comport, 1);
    ASSERT_TRUE(apply_settings());
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig);

    choose(optionmenu_comport, 3);
    choose(optionmenu_baudrate, 3);
    ASSERT_TRUE(apply_settings());
    PortConfigData now{};
    ASSERT_TRUE(load_port_setting_from(XCONFIG_FILE, &now));
    EXPECT_STREQ(now.Port, "/dev/ttyS3");
    EXPECT_STREQ(now.Baud, "19200");
    EXPECT_EQ(visible_dialog(), nullptr);
}

TEST_F(SettingWindow, FailedSettingsSaveIsReportedAndKeepsTheEdits)
{
    ConfigData stored = settings_with([](ConfigData& d) { d.Sound = 0, d.Sound_Duration = 200; });
    std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    open(&stored, &xconfig);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_sound), TRUE);
    gtk_range_set_value(GTK_RANGE(hscale_sound_duration), 300);
    {
        // The file is read-only for as long as this object lives, and the end of the block makes
        // it writable again for the second Apply. The error is that of a read-only file system,
        // which also stops root, whom permission bits would not.
        ReadOnlyFile ro(SETTING_FILE);
        ASSERT_TRUE(ro.ok()) << "cannot make the settings file read-only here";
        EXPECT_FALSE(apply_settings());
        const std::vector<std::string> expect = {"Could not write /etc/velmorax.conf: Read-only file system"};
        // The list of failures and the dialog are checked against the same text, so the two
        // reports cannot drift apart.
        EXPECT_EQ(last_save_failures(), expect);
        GtkWidget* dialog = visible_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog_text(dialog), expect[0]);
        EXPECT_EQ(dialog_text(dialog, "text"), "The settings were not saved.");
        EXPECT_EQ(read_file(SETTING_FILE), config_text(stored));
        // the reload after the save did not take the edits back
        EXPECT_EQ(MainConfigData.Sound, 1);
        EXPECT_EQ(MainConfigData.Sound_Duration, 300);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
        pump();
        EXPECT_EQ(visible_dialog(), nullptr);
    }
    // Nothing is edited again before this call: the sound and the duration of 300 have to come
    // from the edits that outlived the failed save. Success must also empty the list of failures
    // left by the first try.
    ASSERT_TRUE(apply_settings());
    auto written = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Sound, 1);
    EXPECT_EQ(written->Sound_Duration, 300);
    EXPECT_TRUE(last_save_failures().empty());
}

TEST_F(SettingWindow, FailedServerConfigurationRewriteIsReported)
{
    std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    // There is no settings file, so Apply has to make one; that it exists afterwards shows that
    // the two saves do not depend on each other.
    open(nullptr, &xconfig);
    choose(optionmenu_comport, 3);
    ReadOnlyFile ro(XCONFIG_FILE);
    ASSERT_TRUE(ro.ok());
    EXPECT_FALSE(apply_settings());
    const std::vector<std::string> expect = {"Could not write /etc/X11/XF86Config-4: Read-only file system"};
    EXPECT_EQ(last_save_failures(), expect);
    ASSERT_NE(visible_dialog(), nullptr);
    EXPECT_EQ(dialog_text(visible_dialog(), "text"), "The settings were saved, but not the port and speed.");
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig);
    // the settings file was written all the same
    auto written = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(written);
    // An x of -1 is what Apply writes, so the file was made by this Apply.
    EXPECT_EQ(written->x, -1);
}

TEST_F(SettingWindow, OnlyThePortAndSpeedSavedIsSaidSo)
{
    ConfigData stored = settings_with([](ConfigData& d) { d.Sound = 1; });
    std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    open(&stored, &xconfig);
    // Only the speed is changed, which is enough for a rewrite of the server configuration. The
    // settings file is the read-only one this time, the reverse of the test before.
    choose(optionmenu_baudrate, 3);
    ReadOnlyFile ro(SETTING_FILE);
    ASSERT_TRUE(ro.ok());
    EXPECT_FALSE(apply_settings());
    ASSERT_NE(visible_dialog(), nullptr);
    EXPECT_EQ(dialog_text(visible_dialog(), "text"), "The port and speed were saved, the other settings were not.");
    EXPECT_EQ(last_save_failures(),
              std::vector<std::string>{"Could not write /etc/velmorax.conf: Read-only file system"});
    // The configuration is read back from the disk, since the dialog's headline alone does not
    // show that the new speed reached the file.
    PortConfigData now{};
    ASSERT_TRUE(load_port_setting_from(XCONFIG_FILE, &now));
    EXPECT_STREQ(now.Baud, "19200");
}

TEST_F(SettingWindow, ApplyKeepsWhatOtherProgramsWroteWhileTheWindowWasOpen)
{
    ConfigData stored = settings_with([](ConfigData& d) { d.Sound = 0, d.Sound_Duration = 200, d.x = 5, d.y = 6; });
    open(&stored, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_sound), TRUE);

    // a right-button press and a touch while the window is open
    ASSERT_TRUE(update_setting_at(SETTING_FILE, [](ConfigData& d) {
        // Other programs write these fields while the window is open. The first three must outlast
        // an Apply, although the window loaded older values for them; x and y are set to -1 by
        // every save and are not kept.
        d.Right_Button_Once = 1, d.down_up = 1, d.button = 3, d.x = 400, d.y = 300;
        return true;
    }));
    ASSERT_TRUE(apply_settings());
    auto written = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(written);
    // The expected file has three sources: the stored settings, the one edit made in the window,
    // and the live fields as they were when Apply ran.
    ConfigData expect = stored;
    expect.Sound = 1, expect.x = -1, expect.y = -1;
    expect.Right_Button_Once = 1, expect.down_up = 1, expect.button = 3;
    EXPECT_EQ(config_text(*written), config_text(expect));

    // the press used up, then a second Apply: it stays used up
    ASSERT_TRUE(update_setting_at(SETTING_FILE, [](ConfigData& d) { return d.Right_Button_Once = 0, true; }));
    // The flag was 1 at the last Apply and is 0 in the file now. If the window wrote back a copy
    // of its own, the used-up press would come alive again, so the live fields must be read from
    // the file at each Apply.
    ASSERT_TRUE(apply_settings());
    written = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Right_Button_Once, 0);
    EXPECT_EQ(written->Sound, 1);
}

TEST_F(SettingWindow, ADamagedTouchMapIsShownWithItsLineAndLeftAsItIs)
{
    const std::string map = touch_map_path(SETTING_FILE);
    const std::string damaged = "# the transform's line cut short\nlimits 3600 304 3640 800 1 0\ntransform 1e300 0 0";
    write_file(map, damaged);
    ConfigData stored = DefaultConfigData;
    open(&stored, nullptr);
    pump();
    GtkWidget* notice = visible_dialog();
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(notice)), "Velmorax Setting - touch map");
    EXPECT_EQ(dialog_text(notice, "text"), "The touch map is damaged and is not used: touches map by the six "
                                           "calibration fields. A new calibration writes it again.");
    EXPECT_EQ(dialog_text(notice), map + ", line 3: the file ends inside this line");
    gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_CLOSE);
    pump();
    // the six fields still apply, and Apply loses nothing of the map
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_hidepointer), TRUE);
    EXPECT_TRUE(apply_settings());
    // The map must be the same to the last byte: Apply writes the settings alone, and the damaged
    // text stays for the user to look at until a calibration replaces it.
    EXPECT_EQ(read_file(map), damaged);
    EXPECT_EQ(visible_dialog(), nullptr) << "said once";
    // SetUp removes the settings file and the server configuration but not the map. Left behind,
    // it would bring up the same notice in the windows of later tests.
    unlink(map.c_str());
}

TEST_F(SettingWindow, FileThatCouldNotBeReadAtTheStartIsNeverWrittenOver)
{
    const std::string whole = config_text(
        settings_with([](ConfigData& d) { d.MaximumX = 700, d.MinimumX = 300, d.Sound = 1, d.DoubleClick_Area = 44; }));
    struct Row {
        const char* what;
        std::string at_start;  // the file as the window opens
        std::string at_apply;  // then, before Apply ("-": removed)
        const char* failure;
    };
    const char* const unread =
        "Could not read /etc/velmorax.conf when the window opened (the file does not hold the twenty settings "
        "(left as it is)): nothing was written to it";
    const char* const short_now =
        "Could not write /etc/velmorax.conf: the file does not hold the twenty settings (left as it is)";
    // The message depends on the file as Apply finds it. If it is whole by then, the failure told
    // is the one from the opening; if it is still damaged, the damage itself is told. In neither
    // case is anything written, since the window shows defaults that would replace settings the
    // user has not seen.
    const Row rows[] = {
        {"empty, whole by Apply", "", whole, unread},
        {"short, whole by Apply", whole.substr(0, 12), whole, unread},
        {"short, still short", "830\n240\n", "830\n240\n", short_now},
        {"a word inside, still there", "830\n240\nabc\n", "830\n240\nabc\n", short_now},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        write_file(SETTING_FILE, r.at_start);
        open(nullptr, nullptr);
        EXPECT_EQ(start_load(), StartLoad::failed);
        // the window says that it does not show the stored settings
        pump();
        GtkWidget* notice = visible_dialog();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(dialog_text(notice, "text"), "The stored settings could not be read, so the window does not show "
                                               "them. Apply will not write over the file.");
        EXPECT_EQ(dialog_text(notice), "Could not read /etc/velmorax.conf: the file does not hold the twenty "
                                       "settings (left as it is)");
        // The opening notice is closed here, because visible_dialog expects a single dialog and
        // the next one looked for is Apply's.
        gtk_widget_destroy(notice);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_hidepointer), TRUE);
        write_file(SETTING_FILE, r.at_apply);
        EXPECT_FALSE(apply_settings());
        // The comparison is with the file as it was put there just before Apply, so a whole file
        // that appeared in the meantime must also be left alone.
        EXPECT_EQ(read_file(SETTING_FILE), r.at_apply);
        EXPECT_EQ(last_save_failures(), std::vector<std::string>{r.failure});
        ASSERT_NE(visible_dialog(), nullptr);
        EXPECT_EQ(dialog_text(visible_dialog()), r.failure);
        EXPECT_EQ(dialog_text(visible_dialog(), "text"), "The settings were not saved.");
        EXPECT_EQ(MainConfigData.Hide_Pointer, 1) << "the edit is kept for the next try";
    }

    // gone by Apply: made afresh from the defaults and the window's fields
    TearDown();
    SetUp();
    write_file(SETTING_FILE, "");
    open(nullptr, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_sound), TRUE);
    unlink(SETTING_FILE);
    EXPECT_TRUE(apply_settings());
    ConfigData expect = DefaultConfigData;
    // Without a file nothing can be lost, so Apply may write although the opening failed. The
    // result is the defaults with the edited sound, the duration brought from 1000 to 350, and x
    // and y at -1.
    expect.Sound = 1, expect.Sound_Duration = 350, expect.x = -1, expect.y = -1;
    EXPECT_EQ(read_file(SETTING_FILE), config_text(expect));
}

// ---- a user outside the settings file's group ------------------------------------

TEST_F(SettingWindow, OpenedByAUserWhoCannotUseTheFileItSaysWhatToDo)
{
    // Playing another user needs the right to change user ids. Without it the test is skipped
    // rather than failed, as its result would say nothing about the window.
    if (!can_play_users())
        GTEST_SKIP() << "needs root with every user id to play a user outside the group";
    const char* const unread =
        "The stored settings could not be read, so the window does not show them. Apply will not write over the file.";
    const char* const unsaved = "The settings cannot be saved: Apply and OK will not change them.";
    struct Row {
        const char* what;
        // The members are what the group file says, while the groups below are those the process
        // really has. The second row sets them apart: the user is listed but the session lacks the
        // group, and so the advice is to log in again and not to join.
        const char* members;  // of velmorax in /etc/group
        std::vector<gid_t> groups;
        mode_t mode;           // of the file; 0: no file
        const char* headline;  // nullptr: no notice
        std::string text;
    } rows[] = {
        {"outside the group",
         "",
         {NOGROUP_GID},
         0660,
         unread,
         std::string("Could not read /etc/velmorax.conf: Permission denied\n\n") + JOIN_THE_GROUP},
        {"joined, in a session from before",
         "nobody",
         {NOGROUP_GID},
         0660,
         unread,
         "Could not read /etc/velmorax.conf: Permission denied\n\nYou are in the group velmorax, but this session "
         "started before you joined it: log out and in again."},
        {"in the group, which may only read",
         "nobody",
         {NOGROUP_GID, SETTINGS_GID},
         0640,
         unsaved,
         "Could not write /etc/velmorax.conf: Permission denied\n\nThe group velmorax may not use the settings file. "
         "An administrator can open it to that group:\n    sudo chgrp velmorax /etc/velmorax.conf\n"
         "    sudo chmod 0660 /etc/velmorax.conf"},
        {"no file, and /etc is root's",
         "",
         {NOGROUP_GID},
         0,
         unsaved,
         "Could not write /etc/velmorax.conf: Permission denied\n\nThe settings file does not exist yet, and only an "
         "administrator can make it:\n    sudo velmorax-settings-file"},
        {"in the group", "nobody", {NOGROUP_GID, SETTINGS_GID}, 0660, nullptr, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        SandboxGroup group("velmorax", SETTINGS_GID, r.members);
        // The file is made before the change of user, with the rights the test itself has. A mode
        // of 0 leaves it out, and since SetUp has removed the old one, the row runs without any
        // file.
        if (r.mode)
            settings_file_of_the_group(settings_with([](ConfigData& d) { d.Sound = 1; }), r.mode);
        {
            // Only the opening and its events run as the other user. The block ends before the
            // checks, so that the clean-up of the next row has its own rights back.
            AsUser user(NOBODY_UID, NOGROUP_GID, r.groups);
            ASSERT_TRUE(user.ok());
            open(nullptr, nullptr);
            pump();
        }
        GtkWidget* notice = visible_dialog();
        if (!r.headline) {
            EXPECT_EQ(notice, nullptr);
            // Having no notice is not enough: the stored sound must also have arrived, which shows
            // that a member of the group really read the file.
            EXPECT_EQ(MainConfigData.Sound, 1);
            continue;
        }
        ASSERT_NE(notice, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(notice)), "Velmorax Setting - settings file");
        EXPECT_EQ(dialog_text(notice, "text"), r.headline);
        EXPECT_EQ(dialog_text(notice), r.text);
        gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_CLOSE);
        pump();
        EXPECT_EQ(visible_dialog(), nullptr);
    }
}

TEST_F(SettingWindow, ASaveThatFailedActsOnNothingItDidNotWrite)
{
    // The test plays a user outside the group, so it is skipped under the same condition as the
    // one before.
    if (!can_play_users())
        GTEST_SKIP() << "needs root with every user id to play a user outside the group";
    SandboxGroup group("velmorax", SETTINGS_GID);
    // Both flags are 1 in the file, while the window, unable to read it, shows both as off. An
    // Apply that acted on the window's values in spite of the failed save would stop the applet
    // and set the pointer, so either effect can be seen.
    const ConfigData stored = settings_with([](ConfigData& d) { d.Right_Button = 1, d.Hide_Pointer = 1; });
    settings_file_of_the_group(stored);
    // the right-button applet runs, as the file says; xsetroot only noted
    Process applet({bin_path("vlx_rightbutton")});
    // The applet has to be up before Apply runs; otherwise its absence at the end could not be
    // told from a slow start.
    ASSERT_TRUE(wait_until([] { return FindWindow("vlx_rightbutton") == 1; }, 10000));
    TempDir shim;
    write_file(shim / "xsetroot", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/calls\"\n");
    chmod((shim / "xsetroot").c_str(), 0755);
    const std::string path = getenv("PATH");
    // The folder goes in front of the old path, so that a program started by name is found there
    // first while all others are still found. The old value is put back once Apply has run.
    setenv("PATH", (shim.path() + ":" + path).c_str(), 1);

    {
        AsUser outside(NOBODY_UID, NOGROUP_GID, {NOGROUP_GID});
        ASSERT_TRUE(outside.ok());
        open(nullptr, nullptr);
        pump();
        // The notice about the unreadable file is closed first, so that the single dialog found
        // after Apply is the one that reports the save.
        for (GtkWidget* d : visible_dialogs())
            gtk_widget_destroy(d);
        // the window shows the defaults: no right button, the pointer shown
        EXPECT_FALSE(active(checkbutton_rightbutton));
        EXPECT_FALSE(apply_settings());
        GtkWidget* dialog = visible_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog_text(dialog, "text"), "The settings were not saved.");
        EXPECT_EQ(dialog_text(dialog),
                  std::string("Could not write /etc/velmorax.conf: Permission denied\n\n") + JOIN_THE_GROUP);
    }
    setenv("PATH", path.c_str(), 1);

    EXPECT_TRUE(applet.running()) << "Apply stopped the right-button applet the file still asks for";
    EXPECT_EQ(FindWindow("vlx_rightbutton"), 1);
    EXPECT_FALSE(file_exists(shim / "calls")) << "the pointer was set: " << read_file(shim / "calls");
    // The file, the applet and the pointer are checked separately, because each could be changed
    // without the others.
    EXPECT_EQ(read_file(SETTING_FILE), config_text(stored));
    EXPECT_EQ(MainConfigData.Right_Button, 0) << "the edits stay for the next try";
    applet.terminate();
}

TEST_F(SettingWindow, ChoosingTheItemAMenuShowsWritesIt)
{
    // no options in the file: the menus show COM1 and 14400 and store nothing
    std::string xconfig = xconfig_text("", "");
    open(nullptr, &xconfig);
    // What the menus show here is only a fallback for the empty fields. Choosing that very item
    // must store it, or a user could not settle on COM1 without first choosing another port.
    ASSERT_EQ(active_text(optionmenu_comport), "COM1");
    ASSERT_EQ(active_text(optionmenu_baudrate), "14400");
    choose(optionmenu_comport, 0);
    choose(optionmenu_baudrate, 2);
    EXPECT_STREQ(MainPortConfigData.Port, "/dev/ttyS0");
    EXPECT_STREQ(MainPortConfigData.Baud, "14400");

    // after a failed rewrite the stored port can be chosen back
    TearDown();
    SetUp();
    xconfig = xconfig_text("/dev/ttyS1", "9600");
    open(nullptr, &xconfig);
    choose(optionmenu_comport, 3);
    {
        ReadOnlyFile ro(XCONFIG_FILE);
        ASSERT_TRUE(ro.ok());
        EXPECT_FALSE(apply_settings());
    }
    // The report of the failed Apply is closed here. The working copy still holds COM4, since a
    // failure keeps the edits, so going back to COM2 is a real change.
    gtk_widget_destroy(visible_dialog());
    choose(optionmenu_comport, 1);
    EXPECT_EQ(active_text(optionmenu_comport), "COM2");
    // The port and speed are those of the file again, so Apply has nothing to rewrite there and
    // succeeds, and the configuration stays as it was to the last byte.
    EXPECT_TRUE(apply_settings());
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig);
}

// ---- keys and the test area -----------------------------------------------------

TEST_F(SettingWindow, AltKeysClickTheirButtonExactlyOnce)
{
    open(nullptr, nullptr);
    // The handler below is a plain function without captures, so its counters are static; they are
    // set to 0 for each run of the test as the buttons are connected.
    static int clicks[3];
    const char* names[] = {"btn_ok", "btn_apply", "btn_cancel"};
    // the real handlers would end this process or write files
    g_signal_handlers_block_by_func(widget_named("btn_ok"), (gpointer)on_btn_ok_clicked, nullptr);
    // Blocking matches the function together with its data pointer, so the null here has to equal
    // the data the handler was connected with. The button still sends its clicked signal, and only
    // the counting handler acts on it.
    g_signal_handlers_block_by_func(widget_named("btn_apply"), (gpointer)on_btn_apply_clicked, nullptr);
    g_signal_handlers_block_by_func(widget_named("btn_cancel"), (gpointer)on_btn_cancel_clicked, nullptr);
    for (int i = 0; i < 3; ++i) {
        clicks[i] = 0;
        g_signal_connect(widget_named(names[i]), "clicked",
                         G_CALLBACK(+[](GtkButton*, gpointer n) { ++clicks[GPOINTER_TO_INT(n)]; }), GINT_TO_POINTER(i));
    }
    // The window is shown only after the counters are connected, and it must have the focus before
    // the first key is sent.
    show_mapped();

    struct Row {
        const char* key;
        int button;
    };
    const Row rows[] = {{"alt+o", 0}, {"alt+a", 1}, {"alt+c", 2}, {"alt+a", 1}};
    int expect[3] = {0, 0, 0};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        ++expect[r.button];
        ASSERT_TRUE(settingtest::xdotool({"key", r.key}));
        // The wait ends as soon as the count is reached, so one more pump and an exact comparison
        // follow: a key handled twice, as mnemonic and as accelerator, would show there as a count
        // one too high. The other two buttons are compared as well.
        EXPECT_TRUE(wait_until([&] {
            pump();
            return clicks[r.button] >= expect[r.button];
        }));
        pump();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(clicks[i], expect[i]) << names[i];
    }
    // No button has x as its letter, so all three counts must stay as the loop left them.
    ASSERT_TRUE(settingtest::xdotool({"key", "alt+x"}));
    pump();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clicks[i], expect[i]) << names[i];
}

TEST_F(SettingWindow, DoublePressSwapsTheTestPictureAndOtherPressesDoNot)
{
    open(nullptr, nullptr);
    show_mapped();
    GtkAllocation box;
    // A GTK button has no window of its own, so its allocation is relative to the window it is
    // drawn in, whose place on the screen is asked for next. Adding the two gives screen
    // positions: with an origin of 100, an offset of 20, a width of 80 and a dx of -30, the
    // pointer goes to 130.
    gtk_widget_get_allocation(btn_doubleclick_area, &box);
    int ox, oy;
    gdk_window_get_origin(gtk_widget_get_window(btn_doubleclick_area), &ox, &oy);

    // each burst at its own spot, so that it does not join the one before
    struct Row {
        int clicks;
        int dx;
        bool second_picture;
    };
    // The picture carries over from row to row. One click leaves the first; two swap to the
    // second; one leaves the second; three hold one double press and swap back once; two swap
    // again. A row moved or removed changes what the later ones must expect.
    const Row rows[] = {{1, -30, false}, {2, -15, true}, {1, 0, true}, {3, 15, false}, {2, 30, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.clicks << " clicks at " << r.dx);
        std::string x = std::to_string(ox + box.x + box.width / 2 + r.dx);
        std::string y = std::to_string(oy + box.y + box.height / 2);
        ASSERT_TRUE(settingtest::xdotool({"mousemove", "--sync", x, y}));
        // The clicks of a burst come 30 milliseconds apart, well inside GTK's usual double-click
        // time, and all at one spot, so they are taken as one double or triple press.
        ASSERT_TRUE(settingtest::xdotool({"click", "--repeat", std::to_string(r.clicks), "--delay", "30", "1"}));
        GdkPixbuf* want = r.second_picture ? gdkpixmap_rightbutton_2 : gdkpixmap_rightbutton_1;
        // Where a single click must change nothing, this condition holds from the start. The pump
        // after it and the check of button_image are there for a swap that comes late.
        EXPECT_TRUE(wait_until([&] {
            pump();
            return gtk_image_get_pixbuf(GTK_IMAGE(pixmap_doubleclick_area)) == want;
        }));
        pump();
        EXPECT_EQ(button_image, r.second_picture ? 1 : 0);
    }
    EXPECT_FALSE(file_exists(SETTING_FILE)) << "the test area writes nothing";
}

}  // namespace
