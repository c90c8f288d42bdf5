// Kernel touch screens as udev shows them: those present, and each one that
// comes or goes, through udev's monitor. Its events come after udev's rules
// have run, so a node has its owner and mode by then. Thin over libudev;
// which screen to serve is screen_choice's.
#pragma once

#include "screen_choice.h"

#include <memory>
#include <vector>

struct udev;
struct udev_monitor;

class DeviceWatch {
public:
    // Listens before it lists, so that no screen falls between the two.
    // Nothing on failure, with errno set.
    static std::unique_ptr<DeviceWatch> open();
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Readable when an event waits (non-blocking).
    int fd() const;
    // udevd runs: without it no event comes and no device has udev's
    // properties.
    bool udev_running() const;
    // The touch screens (ID_INPUT_TOUCHSCREEN=1, a node event*) present now.
    std::vector<TouchScreen> present();

    struct Change {
        bool added;  // false: removed, or no touch screen any more
        TouchScreen screen;
    };
    // Every event that waits, of input devices with a node event*.
    std::vector<Change> take();

private:
    DeviceWatch() = default;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};
