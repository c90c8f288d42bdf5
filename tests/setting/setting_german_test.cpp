// The settings window in German (LANG=de_DE.UTF-8, the locale made here
// from the system's locale sources): the real window built in this process
// shows the German catalogue's labels, every text it shows is translated,
// and the program finds its catalogue in the build tree and installed.
#include "testsupport.h"

#include "calibration.h"
#include "callbacks.h"
#include "i18n.h"
#include "interface.h"
#include "touch_map.h"
#include "window_fixture.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace vlxtest;
using settingtest::find_all;
using settingtest::pump;
using settingtest::widget_named;

namespace {

// The locale, made once in a directory of the test's own (LOCPATH).
std::string locales;

bool make_german_locale()
{
    locales = german_locale_dir();
    if (locales.empty())
        return false;
    setenv("LANG", "de_DE.UTF-8", 1);
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        unsetenv(v);
    return setlocale(LC_ALL, "") != nullptr;
}

std::vector<std::string> german_env()
{
    return {"LOCPATH=" + locales, "LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
}

// What a widget shows as text: a label's, a button's label, a frame's.
std::string shown_text(GtkWidget* w)
{
    if (GTK_IS_FRAME(w))
        return gtk_frame_get_label(GTK_FRAME(w)) ? gtk_frame_get_label(GTK_FRAME(w)) : "";
    if (GTK_IS_LABEL(w))
        return gtk_label_get_label(GTK_LABEL(w));
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
        return gtk_button_get_label(GTK_BUTTON(w));
    return "";
}

// The title of a program's viewable top-level window, as the window
// manager shows it (_NET_WM_NAME, UTF-8), or empty.
std::string shown_title(Display* dpy, const std::string& res_name)
{
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    for (Window w : root_children_with_class(dpy, res_name)) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format,
                               &n, &after, &data) == Success &&
            data)
            title.assign(reinterpret_cast<char*>(data), n);
        if (data)
            XFree(data);
        if (!title.empty())
            return title;
    }
    return "";
}

class GermanWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        german = make_german_locale();
        if (!german)
            return;
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        get_app_path(bin_path("vlx_setting").c_str());
        bind_translations(App_Path);
    }
    void SetUp() override
    {
        if (!german)
            GTEST_SKIP() << "no German locale: the locales package is needed (scripts/deps.sh)";
        unlink(SETTING_FILE);
    }
    static bool german;
};
bool GermanWindow::german = false;

TEST_F(GermanWindow, ShowsTheGermanLabels)
{
    create_wnd_main();
    gtk_widget_show(wnd_main);
    ASSERT_TRUE(wait_until([] {
        pump();
        return gtk_widget_get_mapped(wnd_main) != 0;
    }));

    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(wnd_main)), "Velmorax-Einstellungen");
    const std::map<std::string, std::string> german_texts = {
        {"label3", "Touch-Einstellungen"},
        {"label4", "Diagnose"},
        {"label5", "Info"},
        {"frame1", "Tastenemulation"},
        {"radio_emulation_notuse", "Nicht verwenden"},
        {"radio_emulation_touch", "Klick beim Berühren"},
        {"radio_emulation_release", "Klick beim Loslassen"},
        {"frame2", "Doppelklick"},
        {"label9", "Bereich"},
        {"label10", "Tempo"},
        {"frame3", "Berührungston"},
        {"label7", "Tonhöhe"},
        {"label8", "Dauer"},
        {"checkbutton_sound", "Ton verwenden"},
        {"checkbutton_hidepointer", "Mauszeiger ausblenden"},
        {"checkbutton_rightbutton", "Rechte Maustaste"},
        {"btn_calibration", "Kalibrierung"},
        {"label11", "Schnittstelle"},
        {"label12", "Baudrate"},
        {"label13", "Treiberversion"},
        {"label15", "Velmorax-Touchscreen-Treiber\n\nVelmorax Co., Ltd.\n"},
    };
    for (const auto& [name, text] : german_texts)
        EXPECT_EQ(shown_text(widget_named(name.c_str())), text) << name;

    // the bottom buttons keep Alt+O, Alt+A and Alt+C
    const std::map<std::string, std::pair<std::string, guint>> buttons = {{"btn_ok", {"_OK", GDK_KEY_o}},
                                                                          {"btn_apply", {"_Anwenden", GDK_KEY_a}},
                                                                          {"btn_cancel", {"Abbre_chen", GDK_KEY_c}}};
    for (const auto& [name, want] : buttons) {
        GtkLabel* label = GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget_named(name.c_str()))));
        EXPECT_EQ(gtk_label_get_label(label), want.first) << name;
        EXPECT_EQ(gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(label)), want.second) << name;
    }

    // every text of the window is the German one: none is a message of the
    // catalogue left in English
    std::vector<GtkWidget*> all;
    find_all(wnd_main, all);
    int texts = 0;
    for (GtkWidget* w : all) {
        const std::string t = shown_text(w);
        if (t.empty())
            continue;
        ++texts;
        EXPECT_EQ(dgettext(VLX_TEXT_DOMAIN, t.c_str()), t) << "left in English: " << t;
    }
    EXPECT_GE(texts, 25);
    // and the calibration's prompts, which it draws itself
    EXPECT_STREQ(_(CALIBRATION_MESSAGE[0]), "Berühren Sie die Mitte des Kreises oben links");
    EXPECT_STREQ(_(CALIBRATION_MESSAGE[2]), "Berühren Sie die Mitte des Kreises unten rechts");
    // and what it says of a damaged touch map
    const TouchMapRead map = read_touch_map_text("limits 0 100 0 100 0 0\nlimits 0 100 0 100 0 0\n");
    EXPECT_EQ(touch_map_fault_text("/etc/velmorax.map", map.fault),
              "/etc/velmorax.map, Zeile 2: eine zweite limits-Zeile");

    // a look at it, for the eye
    Process shot({"import", "-silent", "-window", "root", std::string(VLX_TESTS_DIR) + "/setting-german.png"});
    EXPECT_EQ(shot.wait_exit(20000), 0);
    gtk_widget_destroy(wnd_main);
    wnd_main = nullptr;
    pump();
}

TEST_F(GermanWindow, TheProgramFindsItsCatalogueBuiltAndInstalled)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    TempDir stage;
    Process install({"cmake", "--install", std::string(VLX_BINARY_DIR), "--prefix", "/usr", "--component", "runtime"},
                    {"DESTDIR=" + stage.path()});
    ASSERT_EQ(install.wait_exit(120000), 0) << install.err();
    ASSERT_TRUE(file_exists(stage / ("usr/share/locale/de/LC_MESSAGES/" + std::string(VLX_TEXT_DOMAIN) + ".mo")));

    const std::pair<const char*, std::string> programs[] = {
        {"the build tree's", bin_path("vlx_setting")},
        {"installed", stage / "usr/lib/velmorax/vlx_setting"},
    };
    for (const auto& [what, program] : programs) {
        SCOPED_TRACE(what);
        Process p({program}, german_env());
        EXPECT_TRUE(wait_until([&] { return shown_title(dpy, "vlx_setting") == "Velmorax-Einstellungen"; }, 15000))
            << "title: " << shown_title(dpy, "vlx_setting") << "; " << p.err();
        p.terminate();
        ASSERT_TRUE(wait_until([&] { return shown_title(dpy, "vlx_setting").empty(); }));
    }
    XCloseDisplay(dpy);
}

}  // namespace
