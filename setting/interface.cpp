/*
 * Builds the settings window in one downward pass and provides the option menus that it uses.
 * Small helpers make, name, show and pack widgets; create_wnd_main calls them for three scrolled
 * notebook pages and a button row, stores the widgets that handlers need in globals, then connects
 * the handlers. An option menu keeps its state on its button: the number of the shown item and the
 * label inside it. Mouse and keyboard choices both activate a menu item, which updates that state,
 * while option_menu_show changes it silently. The order of building matters: defaults are set
 * before handlers are connected, and the fitting to the monitor is requested after them.
 */
#include "interface.h"

#include "callbacks.h"
#include "fit_to_monitor.h"
#include "i18n.h"
#include "setting_logic.h"
#include "support.h"
#include "theme-icon.h"
#include "version.h"

#include <algorithm>

// Null until create_wnd_main assigns them. These pointers hold no references: the window's widget
// tree owns what they point to, so they must not be used once the window is destroyed. Another
// call of create_wnd_main would redirect them all to the new window.
GtkWidget* wnd_main;
GtkWidget* radio_emulation_notuse;
GtkWidget* radio_emulation_touch;
GtkWidget* radio_emulation_release;
GtkWidget* hscale_doubleclick_area;
GtkWidget* hscale_doubleclick_speed;
GtkWidget* hscale_sound_tone;
GtkWidget* hscale_sound_duration;
GtkWidget* checkbutton_sound;
GtkWidget* checkbutton_hidepointer;
GtkWidget* checkbutton_rightbutton;
GtkWidget* optionmenu_comport;
GtkWidget* optionmenu_baudrate;
GtkWidget* label_driverversion;
GtkWidget* pixmap_logo;
GtkWidget* pixmap_doubleclick_area;
GtkWidget* btn_doubleclick_area;
GtkWidget* combobox_monitor;

// Filled by option_menu through the arrays port_items and speed_items. The text of an item comes
// from PORT_CHOICES or SPEED_CHOICES, not from the name of its variable.
GtkWidget* optionmenu_comport_menu_item_com1;
GtkWidget* optionmenu_comport_menu_item_com2;
GtkWidget* optionmenu_comport_menu_item_com3;
GtkWidget* optionmenu_comport_menu_item_com4;
GtkWidget* optionmenu_baudrate_menu_item_2400;
GtkWidget* optionmenu_baudrate_menu_item_9600;
GtkWidget* optionmenu_baudrate_menu_item_14400;
GtkWidget* optionmenu_baudrate_menu_item_19200;

namespace {

// Names a freshly made widget and shows it, as every widget of the window is.
GtkWidget* named(GtkWidget* widget, const char* name)
{
    // Without a name the widget keeps the default one of its type, as btn_doubleclick_area does.
    if (name != nullptr)
        gtk_widget_set_name(widget, name);
    // GTK 3 widgets start hidden. The window itself is not made through this helper, so it stays
    // hidden until the caller shows it.
    gtk_widget_show(widget);
    return widget;
}

GtkWidget* vbox(const char* name)
{
    return named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), name);
}
GtkWidget* hbox(const char* name)
{
    return named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), name);
}

// Children stand in the order of the calls. The padding goes on both sides of the child along the
// box's direction, so the OK and Apply buttons, each with 6, have 12 pixels between them.
void pack(GtkWidget* box, GtkWidget* child, gboolean expand, gboolean fill, guint padding)
{
    gtk_box_pack_start(GTK_BOX(box), child, expand, fill, padding);
}

// step is what one arrow key press moves. A drag is not held to it: the speed scale, with step 50,
// can be dragged to 137.
GtkWidget* scale(const char* name, double value, double lower, double upper, double step)
{
    // The last zero is the page size. A larger one would be taken off the reachable range, and the
    // slider could no longer get to upper.
    GtkAdjustment* adjustment = gtk_adjustment_new(value, lower, upper, step, 0, 0);
    GtkWidget* widget = named(gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, adjustment), name);
    gtk_scale_set_digits(GTK_SCALE(widget), 0);
    return widget;
}

// ---- option menus
//
// GTK 3's combo box tells only of a change, so the item it already shows
// could never be chosen. An option menu here is a menu button whose items
// are plain menu items: each choice activates its item.

constexpr const char* SHOWN_KEY = "vlx-option-shown";
// Key of a borrowed pointer to the button's GtkLabel. It is stored without a destroy function,
// because the button's content already owns the label.
constexpr const char* LABEL_KEY = "vlx-option-label";

// Returns a borrowed widget, or null when there is no such item. A negative number is covered too:
// -1 becomes the largest guint, which lies past the end of the list. Only the list is freed here,
// as gtk_container_get_children gives a new list of widgets it still owns.
GtkWidget* option_item(GtkWidget* option_menu, int item)
{
    GList* items = gtk_container_get_children(GTK_CONTAINER(option_menu_menu(option_menu)));
    GtkWidget* w = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<guint>(item)));
    g_list_free(items);
    return w;
}

// Counts what the menu really holds, so the keyboard limits follow the menu and not a constant.
int item_count(GtkWidget* option_menu)
{
    GList* items = gtk_container_get_children(GTK_CONTAINER(option_menu_menu(option_menu)));
    int n = static_cast<int>(g_list_length(items));
    g_list_free(items);
    return n;
}

// A chosen item becomes the shown one; its own handler, connected at the
// realize, does the rest.
void on_option_item_activate(GtkMenuItem* item, gpointer option_menu)
{
    // The position is looked up in the item's own menu, so one handler serves both option menus.
    // It is connected when the item is made, before any other handler, so those connected later
    // already get the new item from option_menu_shown.
    GList* items = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(GTK_WIDGET(item))));
    int n = g_list_index(items, item);
    g_list_free(items);
    if (n >= 0)
        option_menu_show(GTK_WIDGET(option_menu), n);
}

// Opens with the shown item selected, as an option menu does. The button's
// own handler, which runs first, selects the first item when a key opened
// the menu.
void on_option_menu_toggled(GtkToggleButton* option_menu, gpointer)
{
    GtkWidget* menu = option_menu_menu(GTK_WIDGET(option_menu));
    // The button is toggled on closing as well as on opening; only an open menu has something to
    // select.
    if (!gtk_toggle_button_get_active(option_menu) || !gtk_widget_get_visible(menu))
        return;
    // After option_menu_show_text the shown number is -1, option_item returns null, and this
    // handler selects nothing.
    if (GtkWidget* item = option_item(GTK_WIDGET(option_menu), option_menu_shown(GTK_WIDGET(option_menu))))
        gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item);
}

gboolean on_option_menu_key(GtkWidget* option_menu, GdkEventKey* event, gpointer)
{
    // Stays 0 for every key but Up and Down, from the main block or the keypad.
    int step = 0;
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up)
        step = -1;
    else if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down)
        step = 1;
    // The mask leaves out Caps Lock and Num Lock, so the arrows still work with those on. Shift,
    // Ctrl or Alt with an arrow is passed on to GTK.
    if (step == 0 || (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
        return FALSE;
    // With four items and item 3 shown, Down gives 4 and nothing is chosen; with item 0 shown, Up
    // gives -1, likewise. When a free text is shown (-1), Down gives 0 and chooses the first item,
    // while Up gives -2 and does nothing.
    int next = option_menu_shown(option_menu) + step;
    // Activating the item, instead of calling option_menu_show, runs its other handlers too, just
    // as a choice by mouse does.
    if (next >= 0 && next < item_count(option_menu))
        gtk_menu_item_activate(GTK_MENU_ITEM(option_item(option_menu, next)));
    // The key is used up even at either end of the list; otherwise the window's default handling
    // of arrow keys could move the focus away.
    return TRUE;
}

// An option menu with the four items of choices, each kept in *items.
GtkWidget* option_menu(const char* name, const MenuChoice (&choices)[MENU_ITEMS], GtkWidget** const items[])
{
    // Entry i of choices becomes menu position i and is stored through items[i], so the item
    // number means the same in all three. Both arrays must keep the same order.
    GtkWidget* button = named(gtk_menu_button_new(), name);
    GtkWidget* menu = gtk_menu_new();  // no name, as the items
    for (int i = 0; i < MENU_ITEMS; ++i) {
        *items[i] = gtk_menu_item_new_with_label(choices[i].label);
        // Opening the menu shows the menu, not its items, so each item has to be shown itself.
        gtk_widget_show(*items[i]);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), *items[i]);
        g_signal_connect(*items[i], "activate", G_CALLBACK(on_option_item_activate), button);
    }
    // option_menu_menu reads the menu back from here, and option_item depends on that, so this has
    // to come before the option_menu_show at the end.
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);

    // the chosen item's text and an arrow, as a combo box looks
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // as wide as the widest item, so that the button keeps its size
    int widest = 0;
    // Counts characters and not bytes, as a translated label may need several bytes for one
    // letter. The -1 says that the text ends at its null byte.
    for (const auto& choice : choices)
        widest = std::max(widest, static_cast<int>(g_utf8_strlen(choice.label, -1)));
    gtk_label_set_width_chars(GTK_LABEL(label), widest);
    gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(content), gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_BUTTON), FALSE,
                     FALSE, 0);
    gtk_widget_show_all(content);
    // A new menu button already holds an arrow image, and a GtkBin takes a single child, so that
    // one has to go before content is added.
    if (GtkWidget* arrow = gtk_bin_get_child(GTK_BIN(button)))
        gtk_container_remove(GTK_CONTAINER(button), arrow);
    gtk_container_add(GTK_CONTAINER(button), content);
    // Must be set before option_menu_show is called below, which finds the label by this key and
    // would otherwise leave the button without its text.
    g_object_set_data(G_OBJECT(button), LABEL_KEY, label);

    g_signal_connect(button, "toggled", G_CALLBACK(on_option_menu_toggled), nullptr);
    g_signal_connect(button, "key-press-event", G_CALLBACK(on_option_menu_key), nullptr);
    // an option menu shows its first item unless told otherwise
    option_menu_show(button, 0);
    return button;
}

// A bottom button: made with an empty label, whose text is then parsed for
// its underlined letter. Returns that letter's key.
guint underlined_button(GtkWidget** button, const char* name, const char* text)
{
    *button = named(gtk_button_new_with_label(""), name);
    // gtk_button_new_with_label puts a GtkLabel directly into the button, so the child can be used
    // as one.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(*button));
    // The letter after the underscore is the underlined one, so a translation picks its own key:
    // "_OK" gives the key o, and "O_K" would give k.
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), text);
    return gtk_label_get_mnemonic_keyval(GTK_LABEL(label));
}

}  // namespace

// A number with no item changes nothing: text, number and tooltip all stay. Otherwise it also
// undoes what option_menu_show_text left behind, the shortening and the tooltip. No signal of the
// item is emitted, so its handlers do not run.
void option_menu_show(GtkWidget* option_menu, int item)
{
    GtkWidget* w = option_item(option_menu, item);
    if (!w)
        return;
    // The number is packed into the pointer itself, so there is nothing to allocate or free.
    g_object_set_data(G_OBJECT(option_menu), SHOWN_KEY, GINT_TO_POINTER(item));
    auto* label = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(option_menu), LABEL_KEY));
    if (label) {
        gtk_label_set_text(label, gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
        gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_NONE);
    }
    gtk_widget_set_tooltip_text(option_menu, nullptr);
}

// Shows a text that belongs to no item, for a value outside the menu. The number becomes -1, so
// callers of option_menu_shown must expect it. A null tooltip removes the present one.
void option_menu_show_text(GtkWidget* option_menu, const char* text, const char* tooltip)
{
    g_object_set_data(G_OBJECT(option_menu), SHOWN_KEY, GINT_TO_POINTER(-1));
    auto* label = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(option_menu), LABEL_KEY));
    if (label) {
        gtk_label_set_text(label, text);
        // the window keeps its size: a long path shows its start and end
        gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_MIDDLE);
        // Shortening alone does not limit the width a label asks for; this caps that wish at about
        // 24 characters.
        gtk_label_set_max_width_chars(label, 24);
    }
    gtk_widget_set_tooltip_text(option_menu, tooltip);
}

// Gives -1 while a free text is shown. A widget without the stored number reads as 0, the same as
// its first item.
int option_menu_shown(GtkWidget* option_menu)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(option_menu), SHOWN_KEY));
}

// The text belongs to the label and lasts only until the label changes; copy it to keep it longer.
const char* option_menu_text(GtkWidget* option_menu)
{
    auto* label = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(option_menu), LABEL_KEY));
    return label ? gtk_label_get_text(label) : "";
}

GtkWidget* option_menu_menu(GtkWidget* option_menu)
{
    return GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(option_menu)));
}

GtkWidget* create_wnd_main()
{
    GtkAccelGroup* accel_group = gtk_accel_group_new();

    // Made directly and not through named, which would show the window before it is filled and
    // fitted.
    wnd_main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(wnd_main, "wnd_main");
    gtk_window_set_title(GTK_WINDOW(wnd_main), _("Velmorax Setting"));
    // the theme's icon, as the menu entry shows it, for the window manager
    if (GList* icons = theme_icon_list("velmorax-touch")) {
        // The window takes its own references to the pictures, so the list and the references that
        // came with it are released next.
        gtk_window_set_icon_list(GTK_WINDOW(wnd_main), icons);
        g_list_free_full(icons, g_object_unref);
    }

    GtkWidget* vbox1 = vbox("vbox1");
    gtk_container_add(GTK_CONTAINER(wnd_main), vbox1);

    GtkWidget* vbox2 = vbox("vbox2");
    pack(vbox1, vbox2, TRUE, TRUE, 0);

    // The notebook expands and the button row below it does not, so spare height goes to the
    // pages. The buttons also stay outside the scrolled holders and do not scroll away with a
    // page.
    GtkWidget* note_main = named(gtk_notebook_new(), "note_main");
    pack(vbox2, note_main, TRUE, TRUE, 6);

    // ---- page 0, "Touch Setting"
    // each page scrolls inside its tab when the screen is too small for it
    GtkWidget* vbox4 = vbox("vbox4");
    gtk_notebook_append_page(GTK_NOTEBOOK(note_main), create_scrolled_page(vbox4, "scrolledwindow_touch"), nullptr);

    GtkWidget* frame1 = named(gtk_frame_new(_("Button Emulation")), "frame1");
    pack(vbox4, frame1, TRUE, TRUE, 5);

    GtkWidget* vbox6 = vbox("vbox6");
    gtk_container_add(GTK_CONTAINER(frame1), vbox6);

    // A null group starts a new one. It is read again after each button because joining changes
    // the head of the list, and the next button must be given the current head.
    GSList* Button_Emulation_group = nullptr;
    radio_emulation_notuse =
        named(gtk_radio_button_new_with_label(Button_Emulation_group, _("Not Use")), "radio_emulation_notuse");
    Button_Emulation_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio_emulation_notuse));
    pack(vbox6, radio_emulation_notuse, FALSE, FALSE, 0);
    // Done before the toggled handlers are connected at the end, so this default does not count as
    // a user's choice.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_emulation_notuse), TRUE);

    radio_emulation_touch =
        named(gtk_radio_button_new_with_label(Button_Emulation_group, _("Click On Touch")), "radio_emulation_touch");
    Button_Emulation_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio_emulation_touch));
    pack(vbox6, radio_emulation_touch, FALSE, FALSE, 0);

    radio_emulation_release = named(gtk_radio_button_new_with_label(Button_Emulation_group, _("Click On Release")),
                                    "radio_emulation_release");
    Button_Emulation_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio_emulation_release));
    pack(vbox6, radio_emulation_release, FALSE, FALSE, 0);

    GtkWidget* frame2 = named(gtk_frame_new(_("Double Click")), "frame2");
    pack(vbox4, frame2, TRUE, TRUE, 5);

    GtkWidget* vbox7 = vbox("vbox7");
    gtk_container_add(GTK_CONTAINER(frame2), vbox7);

    GtkWidget* hbox6 = hbox("hbox6");
    pack(vbox7, hbox6, TRUE, TRUE, 0);

    GtkWidget* vbox9 = vbox("vbox9");
    pack(hbox6, vbox9, TRUE, TRUE, 0);

    GtkWidget* hbox7 = hbox("hbox7");
    pack(vbox9, hbox7, TRUE, TRUE, 0);

    GtkWidget* label9 = named(gtk_label_new(_("Area")), "label9");
    // Each row is a box of its own, so nothing lines up the two scales but these paddings: 7 here
    // against 2 for label10, which makes 10 pixels more around this text.
    pack(hbox7, label9, FALSE, FALSE, 7);

    hscale_doubleclick_area = scale("hscale_doubleclick_area", 10, 10, 200, 1);
    pack(hbox7, hscale_doubleclick_area, TRUE, TRUE, 12);

    GtkWidget* hbox8 = hbox("hbox8");
    pack(vbox9, hbox8, TRUE, TRUE, 0);

    GtkWidget* label10 = named(gtk_label_new(_("Speed")), "label10");
    pack(hbox8, label10, FALSE, FALSE, 2);

    hscale_doubleclick_speed = scale("hscale_doubleclick_speed", 100, 100, 900, 50);
    // From 100 to 900 in steps of 50 makes 16 key presses from end to end. Like the other scales
    // it starts at its lowest value, and no handler is connected to it in this function.
    pack(hbox8, hscale_doubleclick_speed, TRUE, TRUE, 12);

    pixmap_doubleclick_area = named(create_pixmap(wnd_main, nullptr), "pixmap_doubleclick_area");
    btn_doubleclick_area = named(gtk_button_new(), nullptr);
    gtk_container_add(GTK_CONTAINER(btn_doubleclick_area), pixmap_doubleclick_area);
    pack(hbox6, btn_doubleclick_area, TRUE, TRUE, 0);

    GtkWidget* frame3 = named(gtk_frame_new(_("Touch Sound")), "frame3");
    pack(vbox4, frame3, TRUE, TRUE, 5);

    GtkWidget* vbox8 = vbox("vbox8");
    gtk_container_add(GTK_CONTAINER(frame3), vbox8);

    GtkWidget* hbox4 = hbox("hbox4");
    pack(vbox8, hbox4, TRUE, TRUE, 0);

    GtkWidget* label7 = named(gtk_label_new(_("Tone")), "label7");
    pack(hbox4, label7, FALSE, FALSE, 22);

    hscale_sound_tone = scale("hscale_sound_tone", 100, 100, 2000, 10);
    pack(hbox4, hscale_sound_tone, TRUE, TRUE, 24);

    GtkWidget* hbox5 = hbox("hbox5");
    pack(vbox8, hbox5, TRUE, TRUE, 0);

    GtkWidget* label8 = named(gtk_label_new(_("Duration")), "label8");
    pack(hbox5, label8, FALSE, FALSE, 12);

    hscale_sound_duration = scale("hscale_sound_duration", 100, 100, 350, 10);
    pack(hbox5, hscale_sound_duration, TRUE, TRUE, 24);

    checkbutton_sound = named(gtk_check_button_new_with_label(_("Use Sound")), "checkbutton_sound");
    pack(vbox8, checkbutton_sound, FALSE, FALSE, 0);

    GtkWidget* hbox2 = hbox("hbox2");
    pack(vbox4, hbox2, TRUE, TRUE, 5);

    GtkWidget* vbox5 = vbox("vbox5");
    pack(hbox2, vbox5, TRUE, TRUE, 0);

    checkbutton_hidepointer =
        named(gtk_check_button_new_with_label(_("Hide Mouse Pointer")), "checkbutton_hidepointer");
    pack(vbox5, checkbutton_hidepointer, FALSE, FALSE, 0);

    checkbutton_rightbutton = named(gtk_check_button_new_with_label(_("Right Button")), "checkbutton_rightbutton");
    pack(vbox5, checkbutton_rightbutton, FALSE, FALSE, 0);

    GtkWidget* btn_calibration = named(gtk_button_new_with_label(_("Calibration")), "btn_calibration");
    pack(hbox2, btn_calibration, FALSE, FALSE, 6);
    // A minimum width, with the natural height (-1); a longer translation can still widen the
    // button.
    gtk_widget_set_size_request(btn_calibration, 151, -1);
    gtk_container_set_border_width(GTK_CONTAINER(btn_calibration), 8);

    GtkWidget* label3 = named(gtk_label_new(_("Touch Setting")), "label3");
    // The page is the scrolled holder, not vbox4, and its pointer was not kept, so it is fetched
    // by number. The numbers 0, 1 and 2 follow the order of the append calls; a page inserted
    // earlier shifts them.
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(note_main), gtk_notebook_get_nth_page(GTK_NOTEBOOK(note_main), 0), label3);

    // ---- page 1, "Diagnostics"
    GtkWidget* vbox10 = vbox("vbox10");
    gtk_notebook_append_page(GTK_NOTEBOOK(note_main), create_scrolled_page(vbox10, "scrolledwindow_diagnostics"),
                             nullptr);

    GtkWidget* vbox11 = vbox("vbox11");
    pack(vbox10, vbox11, TRUE, TRUE, 0);

    GtkWidget* vbox12 = vbox("vbox12");
    pack(vbox11, vbox12, TRUE, TRUE, 0);

    GtkWidget* hbox11 = hbox("hbox11");
    pack(vbox12, hbox11, FALSE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox11), 9);

    GtkWidget* label11 = named(gtk_label_new(_("Com Port")), "label11");
    pack(hbox11, label11, FALSE, FALSE, 5);

    // Addresses of the globals, so that option_menu can fill them. It receives this array without
    // its length, so the compiler checks only the size of PORT_CHOICES; this array needs
    // MENU_ITEMS entries in the same order.
    GtkWidget** const port_items[] = {&optionmenu_comport_menu_item_com1, &optionmenu_comport_menu_item_com2,
                                      &optionmenu_comport_menu_item_com3, &optionmenu_comport_menu_item_com4};
    optionmenu_comport = option_menu("optionmenu_comport", PORT_CHOICES, port_items);
    pack(hbox11, optionmenu_comport, FALSE, FALSE, 18);
    // Replaces item 0, which option_menu has just shown. Nothing is activated, so no choice is
    // reported.
    option_menu_show(optionmenu_comport, PORT_BUILT_ITEM);

    GtkWidget* hbox12 = hbox("hbox12");
    pack(vbox12, hbox12, FALSE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox12), 9);

    GtkWidget* label12 = named(gtk_label_new(_("Baud Rate")), "label12");
    pack(hbox12, label12, FALSE, FALSE, 5);

    GtkWidget** const speed_items[] = {&optionmenu_baudrate_menu_item_2400, &optionmenu_baudrate_menu_item_9600,
                                       &optionmenu_baudrate_menu_item_14400, &optionmenu_baudrate_menu_item_19200};
    optionmenu_baudrate = option_menu("optionmenu_baudrate", SPEED_CHOICES, speed_items);
    pack(hbox12, optionmenu_baudrate, FALSE, FALSE, 10);
    option_menu_show(optionmenu_baudrate, SPEED_BUILT_ITEM);

    // the touch screen's monitor: filled and shown at the realize when
    // there is more than one
    GtkWidget* hbox_monitor = hbox("hbox_monitor");
    pack(vbox12, hbox_monitor, FALSE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox_monitor), 9);
    pack(hbox_monitor, named(gtk_label_new(_("Touch Monitor")), "label_monitor"), FALSE, FALSE, 5);
    combobox_monitor = named(gtk_combo_box_text_new(), "combobox_monitor");
    pack(hbox_monitor, combobox_monitor, FALSE, FALSE, 10);
    // Only the row is hidden; its label and combo box are already marked as shown, so showing the
    // row, which is the combo box's parent, brings back everything. A gtk_widget_show_all on the
    // window would reveal it too.
    gtk_widget_hide(hbox_monitor);

    GtkWidget* vbox13 = vbox("vbox13");
    pack(vbox12, vbox13, TRUE, TRUE, 0);

    GtkWidget* hbox13 = hbox("hbox13");
    pack(vbox13, hbox13, FALSE, TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox13), 9);

    GtkWidget* label13 = named(gtk_label_new(_("Driver version")), "label13");
    pack(hbox13, label13, FALSE, FALSE, 5);

    // The version compiled into this program.
    label_driverversion = named(gtk_label_new(VLX_VERSION), "label_driverversion");
    pack(hbox13, label_driverversion, FALSE, FALSE, 10);

    // Left empty: it takes the spare height of the page, so the version row stays right below the
    // rows above it.
    GtkWidget* vbox15 = vbox("vbox15");
    pack(vbox13, vbox15, TRUE, TRUE, 0);

    GtkWidget* label4 = named(gtk_label_new(_("Diagnostics")), "label4");
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(note_main), gtk_notebook_get_nth_page(GTK_NOTEBOOK(note_main), 1), label4);

    // ---- page 2, "About"
    GtkWidget* hbox14 = hbox("hbox14");
    gtk_notebook_append_page(GTK_NOTEBOOK(note_main), create_scrolled_page(hbox14, "scrolledwindow_about"), nullptr);

    GtkWidget* vbox14 = vbox("vbox14");
    pack(hbox14, vbox14, TRUE, TRUE, 0);

    pixmap_logo = named(create_pixmap(wnd_main, nullptr), "pixmap_logo");
    pack(vbox14, pixmap_logo, TRUE, TRUE, 0);

    GtkWidget* label15 = named(gtk_label_new(_("Velmorax Touch-Screen Driver\n\nVelmorax Co., Ltd.\n")), "label15");
    pack(vbox14, label15, FALSE, FALSE, 15);

    GtkWidget* label5 = named(gtk_label_new(_("About")), "label5");
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(note_main), gtk_notebook_get_nth_page(GTK_NOTEBOOK(note_main), 2), label5);

    // ---- the bottom row
    GtkWidget* vbox3 = vbox("vbox3");
    pack(vbox2, vbox3, FALSE, FALSE, 0);

    GtkWidget* hbox1 = hbox("hbox1");
    pack(vbox3, hbox1, TRUE, TRUE, 0);
    // At least 47 pixels high, whatever the buttons ask for; the width is left natural.
    gtk_widget_set_size_request(hbox1, -1, 47);

    GtkWidget* btn_ok = nullptr;
    guint btn_ok_key = underlined_button(&btn_ok, "btn_ok", _("_OK"));
    pack(hbox1, btn_ok, FALSE, FALSE, 6);
    gtk_widget_set_size_request(btn_ok, 86, -1);
    gtk_container_set_border_width(GTK_CONTAINER(btn_ok), 5);
    // Alt with the underlined letter emits the same "clicked" as the mouse, so both end in one
    // handler. The three buttons share one accelerator group, so a translation has to underline a
    // different letter in each.
    gtk_widget_add_accelerator(btn_ok, "clicked", accel_group, btn_ok_key, GDK_MOD1_MASK, GtkAccelFlags(0));

    GtkWidget* btn_apply = nullptr;
    guint btn_apply_key = underlined_button(&btn_apply, "btn_apply", _("_Apply"));
    pack(hbox1, btn_apply, FALSE, FALSE, 6);
    gtk_widget_set_size_request(btn_apply, 86, -1);
    gtk_container_set_border_width(GTK_CONTAINER(btn_apply), 5);
    gtk_widget_add_accelerator(btn_apply, "clicked", accel_group, btn_apply_key, GDK_MOD1_MASK, GtkAccelFlags(0));

    GtkWidget* btn_cancel = nullptr;
    guint btn_cancel_key = underlined_button(&btn_cancel, "btn_cancel", _("_Cancel"));
    pack(hbox1, btn_cancel, FALSE, FALSE, 6);
    gtk_widget_set_size_request(btn_cancel, 86, -1);
    gtk_container_set_border_width(GTK_CONTAINER(btn_cancel), 6);
    gtk_widget_add_accelerator(btn_cancel, "clicked", accel_group, btn_cancel_key, GDK_MOD1_MASK, GtkAccelFlags(0));

    g_signal_connect(wnd_main, "delete_event", G_CALLBACK(on_wnd_main_delete_event), nullptr);
    // Connected before fit_to_monitor is called, whose work at the realize comes after the
    // handlers already there. What this handler fills in is thus part of the size that gets
    // fitted.
    g_signal_connect(wnd_main, "realize", G_CALLBACK(on_wnd_main_realize), nullptr);
    // A change of choice toggles two radio buttons, the one switched off and the one switched on,
    // so each of these handlers is also called when its button loses the choice. No user data is
    // passed; the widgets are reached through the globals.
    g_signal_connect(radio_emulation_notuse, "toggled", G_CALLBACK(on_radio_emulation_notuse_toggled), nullptr);
    g_signal_connect(radio_emulation_touch, "toggled", G_CALLBACK(on_radio_emulation_touch_toggled), nullptr);
    g_signal_connect(radio_emulation_release, "toggled", G_CALLBACK(on_radio_emulation_release_toggled), nullptr);
    g_signal_connect(checkbutton_sound, "toggled", G_CALLBACK(on_checkbutton_sound_toggled), nullptr);
    g_signal_connect(checkbutton_hidepointer, "toggled", G_CALLBACK(on_checkbutton_hidepointer_toggled), nullptr);
    g_signal_connect(checkbutton_rightbutton, "toggled", G_CALLBACK(on_checkbutton_rightbutton_toggled), nullptr);
    g_signal_connect(btn_calibration, "clicked", G_CALLBACK(on_btn_calibration_clicked), nullptr);
    g_signal_connect(btn_ok, "clicked", G_CALLBACK(on_btn_ok_clicked), nullptr);
    g_signal_connect(btn_apply, "clicked", G_CALLBACK(on_btn_apply_clicked), nullptr);
    g_signal_connect(btn_cancel, "clicked", G_CALLBACK(on_btn_cancel_clicked), nullptr);

    // the size and place that fit the screen, once the pictures are in
    fit_to_monitor(wnd_main);

    // The keys added above work only once the group belongs to the window.
    gtk_window_add_accel_group(GTK_WINDOW(wnd_main), accel_group);
    g_object_unref(accel_group);  // the window holds it now
    // GTK keeps the reference to a toplevel window, so the caller ends it with gtk_widget_destroy
    // and not by dropping a reference.
    return wnd_main;
}
