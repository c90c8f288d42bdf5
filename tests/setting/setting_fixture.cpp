/*
 * Prepares the files a settings test starts from and drives the program's window as a user would.
 * A test writes a configuration text or record, may make a file read-only, then finds the window
 * by class and title and clicks in it through xdotool until a condition holds. Lookups and clicks
 * report failure by their return value; a failed xdotool run also fails the test.
 */
#include "setting_fixture.h"

#include <X11/Xutil.h>
#include <sys/mount.h>

namespace settingtest {

std::string xconfig_text(const std::string& port, const std::string& baud)
{
    std::string s = "Section \"ServerLayout\"\n"
                    "\tIdentifier \"Layout0\"\n"
                    "\tScreen \"Screen0\"\n"
                    "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n"
                    "EndSection\n"
                    "\n"
                    "Section \"InputDevice\"\n"
                    "\tIdentifier \"VelMorax\"\n"
                    "\tDriver \"velmorax\"\n";
    if (!port.empty())
        s += "\tOption \"Device\" \"" + port + "\"\n";
    if (!baud.empty())
        s += "\tOption \"Speed\" \"" + baud + "\"\n";
    s += "EndSection\n";
    return s;
}

ConfigData settings_with(void (*change)(ConfigData&))
{
    ConfigData d = DefaultConfigData;
    if (change)
        change(d);
    return d;
}

ReadOnlyFile::ReadOnlyFile(std::string path) : path_(std::move(path))
{
    // A bind mount ignores the read-only flag when it is made, so a second call has to remount it.
    // Unlike file permissions, this stops root's writes as well.
    if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return;
    if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        // Undoes the first mount, as the destructor unmounts only when ok_ is set.
        umount(path_.c_str());
        return;
    }
    ok_ = true;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (ok_)
        umount(path_.c_str());
}

Window find_window(Display* dpy, const std::string& res_name, const std::string& title)
{
    for (Window w : vlxtest::root_children_with_class(dpy, res_name)) {
        XWindowAttributes a;
        // A window can vanish between the listing and this call, and an unmapped one cannot be
        // clicked.
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
            continue;
        char* name = nullptr;
        bool match = XFetchName(dpy, w, &name) && name && title == name;
        if (name)
            XFree(name);
        if (match)
            return w;
    }
    return 0;
}

bool xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    vlxtest::Process p(args);
    auto rc = p.wait_exit(10000);
    if (!rc || *rc != 0)
        ADD_FAILURE() << "xdotool " << args[1] << " failed: " << p.err();
    // An empty rc means xdotool was still running after 10 s.
    return rc && *rc == 0;
}

bool click_until(Display* dpy, Window w, int x, int y, const std::function<bool()>& done, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        Window child;
        int rx, ry;
        // Translated anew each round, since the window may have moved since the last click.
        if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child))
            return false;
        if (!xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "1"}))
            return false;
        if (vlxtest::wait_until(done, 3000))
            return true;
    }
    return false;
}

}  // namespace settingtest
