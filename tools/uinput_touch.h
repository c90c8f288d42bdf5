// A touch screen made through /dev/uinput, as the kernel shows a USB or
// I2C one: ABS_X/ABS_Y and multi-touch slots (type B) over 0..4095,
// BTN_TOUCH, and INPUT_PROP_DIRECT unless asked not to (a device that the
// capability check must pass over). Each call writes one whole frame,
// ending in SYN_REPORT.
#pragma once

#include <string>

class UinputTouch {
public:
    struct Options {
        std::string name = "vlx test touchscreen";
        bool direct = true;  // INPUT_PROP_DIRECT
        int max = 4095;      // axes 0..max
        int slots = 4;
    };
    // Creates the device. Throws std::runtime_error saying why it could not.
    explicit UinputTouch(const Options& o);
    UinputTouch() : UinputTouch(Options{}) {}
    // Destroys the device and waits (a few seconds at most) until its node is gone.
    ~UinputTouch();
    UinputTouch(const UinputTouch&) = delete;
    UinputTouch& operator=(const UinputTouch&) = delete;

    // /dev/input/eventN of the device, once the kernel has made it ("" when
    // it did not appear within a few seconds).
    const std::string& node() const { return node_; }

    // A finger down in slot at (x, y); the first finger also presses BTN_TOUCH.
    void down(int slot, int x, int y);
    void move(int slot, int x, int y);
    // The finger of slot goes; the last one also releases BTN_TOUCH.
    void up(int slot);
    // Down, up at one place.
    void tap(int x, int y);

private:
    void emit(int type, int code, int value);
    void select(int slot);
    int fd_ = -1;
    int fingers_ = 0;
    int slot_ = -1;
    int tracking_ = 0;
    std::string node_;
};
