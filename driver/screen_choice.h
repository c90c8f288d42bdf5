// Which kernel touch screen the driver serves, of those udev has shown it:
// plain data and decisions, without udev.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A touch screen as udev names it.
struct TouchScreen {
    std::string node;       // /dev/input/eventN
    std::string name;       // the kernel's name of the device, for people
    std::string id_path;    // ID_PATH: where it is plugged in ("" when udev gives none)
    std::string id_serial;  // ID_SERIAL: what it is
    bool failed = false;    // could not be opened; tried again when udev shows it anew
};

// The screens present, in the order first seen.
class TouchScreens {
public:
    // The screen was added or changed: a node already known keeps its place.
    void add(const TouchScreen& s);
    void remove(const std::string& node);
    void set_failed(const std::string& node);
    const TouchScreen* find(const std::string& node) const;
    const std::vector<TouchScreen>& list() const { return screens_; }

    // The screen to serve: the one served now while it is there and
    // wanted; else the first seen that is wanted and has not failed.
    // wanted ("" for any) is an ID_PATH, an ID_SERIAL or a name, matched
    // exactly.
    std::optional<TouchScreen> choose(const std::string& serving, const std::string& wanted) const;

private:
    std::vector<TouchScreen> screens_;
};

// wanted names the screen: its ID_PATH, ID_SERIAL or name is exactly it
// ("ID_PATH=", "ID_SERIAL=" or "NAME=" before it asks for that one alone).
bool screen_matches(const TouchScreen& s, const std::string& wanted);

// How a screen is named in a message: its node, with its name and identity.
std::string describe_screen(const TouchScreen& s);
