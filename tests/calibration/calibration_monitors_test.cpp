// Two monitors on one X screen: the real X server with the dummy video
// driver (Xvfb keeps no RandR monitors), a 2048 x 768 screen with the
// monitors L (left) and R (right) made by xrandr --setmonitor, each over
// one of the driver's outputs. The
// Diagnostics page offers them by name; with R chosen, the calibration
// shows its targets on R only, and the touches after Apply land on R and
// never on L. Runs in the sandbox, where /etc is private.
#include "testsupport.h"

#include "apply.h"
#include "calibration_rig.h"
#include "callbacks.h"
#include "interface.h"
#include "touch_map.h"

#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vlxtest;

namespace {

const char* const XORG = "/usr/bin/Xorg";

const char* const XORG_CONF = "Section \"ServerFlags\"\n"
                              "\tOption \"AutoAddDevices\" \"false\"\n"
                              "\tOption \"AutoAddGPU\" \"false\"\n"
                              "EndSection\n"
                              "Section \"Device\"\n"
                              "\tIdentifier \"Card0\"\n"
                              "\tDriver \"dummy\"\n"
                              "\tVideoRam 16384\n"
                              "EndSection\n"
                              "Section \"Monitor\"\n"
                              "\tIdentifier \"Monitor0\"\n"
                              "\tHorizSync 5.0 - 1000.0\n"
                              "\tVertRefresh 5.0 - 200.0\n"
                              "EndSection\n"
                              "Section \"Screen\"\n"
                              "\tIdentifier \"Screen0\"\n"
                              "\tDevice \"Card0\"\n"
                              "\tMonitor \"Monitor0\"\n"
                              "\tDefaultDepth 24\n"
                              "\tSubSection \"Display\"\n"
                              "\t\tDepth 24\n"
                              "\t\tVirtual 2048 768\n"
                              "\t\tModes \"1024x768\"\n"
                              "\tEndSubSection\n"
                              "EndSection\n";

constexpr ScreenArea LEFT{0, 0, 1024, 768}, RIGHT{1024, 0, 1024, 768};

bool run(std::vector<std::string> argv)
{
    Process p(std::move(argv));
    return p.wait_exit(10000) == 0;
}

void pump()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

class TwoMonitors : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(access(XORG, X_OK), 0) << XORG << " missing: scripts/deps.sh installs xserver-xorg-core";
        dir_ = new TempDir;
        const std::string conf = *dir_ / "xorg.conf", empty = *dir_ / "conf.d";
        write_file(conf, XORG_CONF);
        ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
        // -displayfd: the server picks a free display and names it once it
        // takes clients
        xorg_ = new Process({XORG, "-config", conf, "-configdir", empty, "-logfile", *dir_ / "Xorg.log", "-displayfd",
                             "1", "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"});
        ASSERT_TRUE(
            wait_until([] { return xorg_->out().find('\n') != std::string::npos || !xorg_->running(); }, 20000));
        const std::string number = xorg_->out().substr(0, xorg_->out().find('\n'));
        ASSERT_FALSE(number.empty()) << read_file(*dir_ / "Xorg.log");
        setenv("DISPLAY", (":" + number).c_str(), 1);
        ASSERT_TRUE(run({"xrandr", "--fb", "2048x768"}));
        ASSERT_TRUE(run({"xrandr", "--setmonitor", "L", "1024/271x768/203+0+0", "none"}));
        ASSERT_TRUE(run({"xrandr", "--setmonitor", "R", "1024/271x768/203+1024+0", "none"}));
        // The server keeps the pointer on the outputs it drives: a second
        // one under R, or no touch could land there.
        ASSERT_TRUE(run({"xrandr", "--addmode", "DUMMY1", "1024x768"}));
        ASSERT_TRUE(run({"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0"}));
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        get_app_path(bin_path("vlx_setting").c_str());
    }

    static void TearDownTestSuite()
    {
        delete xorg_;
        xorg_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(xorg_, nullptr);
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        write_file(SETTING_FILE, config_text(DefaultConfigData));
        unlink(touch_map_path(SETTING_FILE).c_str());
    }

    void TearDown() override
    {
        if (wnd_main) {
            gtk_widget_destroy(wnd_main);
            wnd_main = nullptr;
            pump();
        }
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    unsigned long pixel(int x, int y) { return root_pixel(dpy_, x, y); }

    // The chooser's items as (id, text).
    static std::vector<std::pair<std::string, std::string>> chooser_items()
    {
        std::vector<std::pair<std::string, std::string>> items;
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combobox_monitor));
        const int text_column = gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(combobox_monitor));
        const int id_column = gtk_combo_box_get_id_column(GTK_COMBO_BOX(combobox_monitor));
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gchar *id = nullptr, *text = nullptr;
            gtk_tree_model_get(model, &it, id_column, &id, text_column, &text, -1);
            items.emplace_back(id ? id : "", text ? text : "");
            g_free(id);
            g_free(text);
        }
        return items;
    }

    static TouchMapData stored_map()
    {
        TouchMapData m;
        EXPECT_TRUE(load_touch_map_from(touch_map_path(SETTING_FILE).c_str(), &m));
        return m;
    }

    static TempDir* dir_;
    static Process* xorg_;
    Display* dpy_ = nullptr;
};

TempDir* TwoMonitors::dir_ = nullptr;
Process* TwoMonitors::xorg_ = nullptr;

TEST_F(TwoMonitors, TheDiagnosticsPageOffersThemByName)
{
    create_wnd_main();
    gtk_widget_show(wnd_main);
    pump();
    GtkWidget* row = gtk_widget_get_parent(combobox_monitor);
    EXPECT_TRUE(gtk_widget_get_visible(row));
    using Items = std::vector<std::pair<std::string, std::string>>;
    Items items = chooser_items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"", "Whole screen"}));
    std::sort(items.begin() + 1, items.end());
    EXPECT_EQ(items, (Items{{"", "Whole screen"}, {"DUMMY0", "DUMMY0"}, {"DUMMY1", "DUMMY1"}, {"L", "L"}, {"R", "R"}}))
        << "every monitor by its name";
    EXPECT_STREQ(gtk_combo_box_get_active_id(GTK_COMBO_BOX(combobox_monitor)), "");

    // R chosen and applied: the touch map names it
    ASSERT_TRUE(gtk_combo_box_set_active_id(GTK_COMBO_BOX(combobox_monitor), "R"));
    pump();
    EXPECT_TRUE(apply_settings()) << (last_save_failures().empty() ? "" : last_save_failures()[0]);
    EXPECT_EQ(stored_map().Monitor, "R");
    struct stat st;
    ASSERT_EQ(stat(touch_map_path(SETTING_FILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    gtk_widget_destroy(wnd_main);
    wnd_main = nullptr;
    pump();

    // a stored monitor that is not there now stays a choice, and stays
    // stored through an Apply that did not touch it
    TouchMapData gone;
    gone.Monitor = "HDMI-9";
    ASSERT_TRUE(save_touch_map_to(touch_map_path(SETTING_FILE).c_str(), gone, SETTING_FILE));
    create_wnd_main();
    gtk_widget_show(wnd_main);
    pump();
    EXPECT_EQ(chooser_items().back(), (std::pair<std::string, std::string>{"HDMI-9", "HDMI-9 (not connected)"}));
    EXPECT_STREQ(gtk_combo_box_get_active_id(GTK_COMBO_BOX(combobox_monitor)), "HDMI-9");
    EXPECT_TRUE(apply_settings());
    EXPECT_EQ(stored_map().Monitor, "HDMI-9");
}

TEST_F(TwoMonitors, TheCalibrationAndTheTouchesStayOnTheChosenMonitor)
{
    CalibrationRig rig(VLX_BIN_DIR, VLX_TOOLS_DIR);  // on a settings file of defaults and no touch map
    ASSERT_TRUE(rig.ok()) << rig.error();
    TouchMapData chosen;
    chosen.Monitor = "R";
    ASSERT_TRUE(save_touch_map_to(touch_map_path(SETTING_FILE).c_str(), chosen, SETTING_FILE));
    // the panel in front of R, a little rotated; its raw X starts at R
    PanelSpec panel;
    panel.rotate_deg = 2;
    panel.ox = 200 - 4 * 1024;
    ASSERT_TRUE(rig.set_panel(panel));

    // each target on R, nothing on L (the calibration's window covers both,
    // white)
    const int inset = CALIBRATION_INSET;
    const int on_r[4][2] = {
        {1024 + inset, inset}, {2048 - inset, inset}, {2048 - inset, 768 - inset}, {1024 + inset, 768 - inset}};
    auto one_target = [&](int n) {
        for (int i = 0; i < 4; ++i) {
            if (pixel(on_r[i][0], on_r[i][1]) != (i == n ? 0x000000u : 0xFFFFFFu))
                return false;
            if (pixel(on_r[i][0] - 1024, on_r[i][1]) != 0xFFFFFFu)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(rig.calibrate(RIGHT, one_target)) << rig.error();
    EXPECT_EQ(stored_map().Monitor, "R");
    EXPECT_TRUE(stored_map().Has_Transform) << "the panel is rotated";

    const GridErrors grid = rig.touch_grid(RIGHT);
    EXPECT_EQ(grid.touches, 25);
    EXPECT_EQ(grid.missed, 0);
    EXPECT_EQ(grid.outside, 0) << "a touch landed off R";
    EXPECT_LE(grid.largest, 2.0);

    // the panel's edge, and points of L through it: clamped onto R
    const Pixel park{1500, 400};
    for (const auto& p : std::vector<std::pair<int, int>>{{1024, 300}, {1000, 10}, {900, 500}, {20, 700}}) {
        SCOPED_TRACE(std::to_string(p.first) + "," + std::to_string(p.second));
        Pixel at;
        ASSERT_TRUE(rig.touch_point(p.first, p.second, park, &at));
        EXPECT_GE(at.x, RIGHT.left);
        EXPECT_LE(at.x, RIGHT.left + 2);
    }
}

}  // namespace
