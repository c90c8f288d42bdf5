/*
 * Looks a device node up in udev by its device number and copies out its identity strings, with
 * the parent input device's name where the node has none.
 */
#include "udev_identity.h"

#include <libudev.h>
#include <sys/stat.h>

std::optional<DeviceIdentity> udev_identity(const std::string& node)
{
    struct stat st;
    if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    udev* u = udev_new();
    if (!u)
        return std::nullopt;
    std::optional<DeviceIdentity> out;
    if (udev_device* dev = udev_device_new_from_devnum(u, 'c', st.st_rdev)) {
        auto value = [&](const char* key) {
            const char* v = udev_device_get_property_value(dev, key);
            return std::string(v ? v : "");
        };
        DeviceIdentity id{value("ID_PATH"), value("ID_SERIAL"), value("NAME")};
        // The parent belongs to dev and gets no unref of its own.
        if (id.name.empty())
            if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(dev, "input", nullptr))
                if (const char* n = udev_device_get_sysattr_value(parent, "name"))
                    id.name = n;
        // At least two characters, so that a lone quote is not taken for a pair; a quoted Pad,
        // five characters, keeps the middle three.
        if (id.name.size() >= 2 && id.name.front() == '"' && id.name.back() == '"')
            id.name = id.name.substr(1, id.name.size() - 2);  // NAME of inputN is quoted
        udev_device_unref(dev);
        out = id;
    }
    udev_unref(u);
    return out;
}
