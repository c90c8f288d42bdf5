/*
 * Wraps a udev monitor on the input subsystem and turns its devices into TouchScreen records.
 * open() starts the monitor, after which present() scans the devices that exist and take() drains
 * the events queued since. A screen plugged in around the scan can therefore show up in both. Each
 * udev_device obtained is unreferenced in the same loop pass, after screen_of() has read it.
 */
#include "device_watch.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace {

// libudev returns null for a missing property or attribute, and a std::string must not be built
// from null.
std::string value(const char* s)
{
    return s ? s : "";
}

bool is_event_node(udev_device* d)
{
    const char* sys = udev_device_get_sysname(d);
    return sys && strncmp(sys, "event", 5) == 0 && udev_device_get_devnode(d);
}

bool is_touch_screen(udev_device* d)
{
    return value(udev_device_get_property_value(d, "ID_INPUT_TOUCHSCREEN")) == "1";
}

// The parent belongs to d and must not be unreferenced here.
TouchScreen screen_of(udev_device* d)
{
    TouchScreen s;
    s.node = value(udev_device_get_devnode(d));
    s.id_path = value(udev_device_get_property_value(d, "ID_PATH"));
    s.id_serial = value(udev_device_get_property_value(d, "ID_SERIAL"));
    // the name is the input device's, the event node's parent
    if (udev_device* p = udev_device_get_parent_with_subsystem_devtype(d, "input", nullptr))
        s.name = value(udev_device_get_sysattr_value(p, "name"));
    return s;
}

}  // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::open()
{
    std::unique_ptr<DeviceWatch> w(new DeviceWatch);
    w->udev_ = udev_new();
    if (!w->udev_)
        return nullptr;
    w->monitor_ = udev_monitor_new_from_netlink(w->udev_, "udev");
    if (!w->monitor_)
        return nullptr;
    int rc = udev_monitor_filter_add_match_subsystem_devtype(w->monitor_, "input", nullptr);
    if (rc >= 0)
        rc = udev_monitor_enable_receiving(w->monitor_);
    // libudev reports failure as a negated errno: -12 becomes errno 12.
    if (rc < 0) {
        errno = -rc;
        return nullptr;
    }
    return w;
}

// Also runs when open() gives up halfway, so either pointer may be null, which both calls accept.
DeviceWatch::~DeviceWatch()
{
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
}

int DeviceWatch::fd() const
{
    return udev_monitor_get_fd(monitor_);
}

bool DeviceWatch::udev_running() const
{
    udev_queue* q = udev_queue_new(udev_);
    const bool active = q && udev_queue_get_udev_is_active(q);
    udev_queue_unref(q);
    return active;
}

std::vector<TouchScreen> DeviceWatch::present()
{
    std::vector<TouchScreen> out;
    udev_enumerate* e = udev_enumerate_new(udev_);
    if (!e)
        return out;
    udev_enumerate_add_match_subsystem(e, "input");
    udev_enumerate_add_match_sysname(e, "event*");
    udev_enumerate_add_match_property(e, "ID_INPUT_TOUCHSCREEN", "1");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
    {
        // The scan yields only paths; a device unplugged since then gives null and is skipped.
        udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (!d)
            continue;
        if (is_event_node(d) && is_touch_screen(d))
            out.push_back(screen_of(d));
        udev_device_unref(d);
    }
    udev_enumerate_unref(e);
    return out;
}

std::vector<DeviceWatch::Change> DeviceWatch::take()
{
    std::vector<Change> out;
    while (udev_device* d = udev_monitor_receive_device(monitor_)) {
        if (is_event_node(d)) {
            const std::string action = value(udev_device_get_action(d));
            // A mouse's "add" gives false too, and a "change" on a screen gives true again, so an
            // entry need not mean that a known screen came or went.
            const bool added = action != "remove" && is_touch_screen(d);
            out.push_back(Change{added, screen_of(d)});
        }
        udev_device_unref(d);
    }
    return out;
}
