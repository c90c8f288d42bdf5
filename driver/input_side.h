// The driver's input side: the serial line or the kernel input device it
// reads (opened, read, reopened while it is gone, grabbed or read beside
// the X server's own driver), and the kernel touch screens udev shows as
// they come and go, served one at a time. What is read goes to the glue.
#pragma once

#include "device_watch.h"
#include "evdev_decode.h"
#include "evdev_device.h"
#include "grab_policy.h"
#include "once_message.h"
#include "options.h"
#include "protocol.h"
#include "screen_choice.h"
#include "settings_record.h"
#include "x_side.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct InputSide {
    // What the input side hands on.
    struct Glue {
        // A sample read, delivered as the grab policy says.
        virtual void touch(const RawSample& s, Delivery delivery) = 0;
        // The input is gone (or about to be replaced): a touch that is
        // down is lifted, so that no button stays pressed.
        virtual void lift() = 0;

    protected:
        ~Glue() = default;
    };

    // settings: the ones the driver goes by, for the grab's choice.
    InputSide(const Options& opt, const XSide& x, const ConfigData& settings, Glue& glue);

    // Starts as the options say: the named device, the touch screens udev
    // shows, or the serial port of the X server configuration.
    void start();
    // The serial port and speed from the X server configuration; a change
    // reopens the line.
    void reload_port();
    // Opens in_path, said on standard error when it cannot be.
    void open_input();
    // The line or device is closed (the loop reopens one that is due).
    bool reopen_due() const { return in_fd < 0 && retrying; }
    // Reads what the input has, once.
    void read_input();
    // Takes udev's news of the touch screens.
    void read_devices();
    // A grab that the policy wants and that has not been taken yet.
    bool grab_pending();
    // Grabs or lets go of the device as the policy wants, between touches
    // only. A grab that fails is tried again at the next lift and every
    // second.
    void update_grab();

    int in_fd = -1;
    unsigned in_generation = 0;  // of in_fd: the next one may get the same number
    bool in_is_evdev = false;
    std::string in_path, in_baud;  // what is (to be) open
    bool retrying = false;
    std::unique_ptr<EvdevDevice> device;
    std::optional<GrabPolicy> policy;  // with a device
    std::optional<int> x_device;       // the X server's own device for it

    // Kernel touch screens as udev shows them: with --evdev auto, or while
    // the X server configuration names no port.
    std::unique_ptr<DeviceWatch> watch;

private:
    void close_input();
    bool own_next_touch();
    void set_up_device();
    void say_reading(int applied);
    void lost_input(const char* why);
    void follow_screens();
    void stop_following();
    void note_screens(const std::vector<DeviceWatch::Change>& changes);
    void serve_chosen();

    const Options& opt_;
    const XSide& x_;
    const ConfigData& settings_;
    Glue& glue_;

    Decoder decoder;
    EvdevDecoder evdev;
    std::vector<uint8_t> evdev_partial;  // a stream that is no device
    std::vector<RawSample> samples_;     // of one read, kept for its capacity
    OnceMessage open_failed, no_port, long_config, grab_failed, no_screen;
    OnceMessage untrusted, refused;  // run as root: an X server configuration or a device it will not take

    TouchScreens screens;
    bool following = false;
    bool without_udev = false;  // what /dev/input has at start is all there is
};
