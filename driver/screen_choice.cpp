/*
 * Keeps one entry per device node and picks the screen to serve from them. add, remove and
 * set_failed edit the shared list; choose reads it through find and screen_matches and returns a
 * copy, so later edits cannot touch its result.
 */
#include "screen_choice.h"

#include "i18n.h"

#include <algorithm>

namespace {

bool starts_with(const std::string& s, const char* prefix, std::string* rest)
{
    const std::string p = prefix;
    if (s.compare(0, p.size(), p) != 0)
        return false;
    *rest = s.substr(p.size());
    return true;
}

}  // namespace

void TouchScreens::add(const TouchScreen& s)
{
    // Overwriting the whole entry also replaces its failed mark with the one s carries, so a
    // screen shown anew can be chosen again.
    auto it = std::find_if(screens_.begin(), screens_.end(), [&](const TouchScreen& t) { return t.node == s.node; });
    if (it != screens_.end())
        *it = s;
    else
        screens_.push_back(s);
}

void TouchScreens::remove(const std::string& node)
{
    screens_.erase(
        std::remove_if(screens_.begin(), screens_.end(), [&](const TouchScreen& t) { return t.node == node; }),
        screens_.end());
}

void TouchScreens::set_failed(const std::string& node)
{
    for (TouchScreen& t : screens_)
        if (t.node == node)
            t.failed = true;
}

const TouchScreen* TouchScreens::find(const std::string& node) const
{
    // The pointer goes into the vector: an add or remove may leave it dangling.
    for (const TouchScreen& t : screens_)
        if (t.node == node)
            return &t;
    return nullptr;
}

std::optional<TouchScreen> TouchScreens::choose(const std::string& serving, const std::string& wanted) const
{
    // The served screen stays chosen even if marked failed; that mark only bars it in the search
    // below.
    const TouchScreen* now = serving.empty() ? nullptr : find(serving);
    if (now && screen_matches(*now, wanted))
        return *now;
    for (const TouchScreen& t : screens_)
        if (!t.failed && screen_matches(t, wanted))
            return t;
    return std::nullopt;
}

bool screen_matches(const TouchScreen& s, const std::string& wanted)
{
    if (wanted.empty())
        return true;
    std::string v;
    // "ID_PATH=" with nothing after it matches no screen, since an empty identity never counts.
    if (starts_with(wanted, "ID_PATH=", &v))
        return !s.id_path.empty() && s.id_path == v;
    if (starts_with(wanted, "ID_SERIAL=", &v))
        return !s.id_serial.empty() && s.id_serial == v;
    if (starts_with(wanted, "NAME=", &v))
        return s.name == v;
    // wanted is not empty here, so a nameless screen cannot match by name.
    return (!s.id_path.empty() && s.id_path == wanted) || (!s.id_serial.empty() && s.id_serial == wanted) ||
           s.name == wanted;
}

std::string describe_screen(const TouchScreen& s)
{
    std::string d = s.node + " (" + (s.name.empty() ? _("no name") : s.name);
    if (!s.id_path.empty())
        d += ", ID_PATH " + s.id_path;
    if (!s.id_serial.empty())
        d += ", ID_SERIAL " + s.id_serial;
    return d + ")";
}
