/*
 * Holds the decisions of the settings window apart from its widgets: which menu item or scale
 * position stands for a stored value, what Apply writes into the settings record and the X server
 * configuration, and what the user is told when reading or writing fails. The functions work on
 * values handed to them, and load_whole_setting alone reads a file. Port and speed exist twice, as
 * record fields of 20 bytes and as the file's full text; port_fields_kept finds values too long
 * for the record, and port_rewrite uses its answer so that they are not cut short.
 */
#include "setting_logic.h"

#include "configure.h"
#include "i18n.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

// The order matters: comport_item_for takes the last digit of the path as the index into this
// table.
const MenuChoice PORT_CHOICES[MENU_ITEMS] = {
    {"COM1", "/dev/ttyS0"},
    {"COM2", "/dev/ttyS1"},
    {"COM3", "/dev/ttyS2"},
    {"COM4", "/dev/ttyS3"},
};

// Items follow BaudList, whose index baudrate_item_for returns.
const MenuChoice SPEED_CHOICES[MENU_ITEMS] = {
    {BaudList[0], BaudList[0]},
    {BaudList[1], BaudList[1]},
    {BaudList[2], BaudList[2]},
    {BaudList[3], BaudList[3]},
};

int comport_item_for(const char* port)
{
    // The field may lack a terminator, so the search stops at its size; an empty one must return
    // before its last character is read. "/dev/ttyS2" gives item 2, "/dev/ttyS7" gives -1.
    size_t len = strnlen(port, sizeof(PortConfigData::Port));
    if (len == 0)
        return -1;
    int n = port[len - 1] - '0';
    return n >= 0 && n < MENU_ITEMS ? n : -1;
}

int baudrate_item_for(const char* baud)
{
    // the field may lack its terminator: look only inside its 20 bytes
    std::string text(baud, strnlen(baud, sizeof(PortConfigData::Baud)));
    for (int i = 0; i < MENU_ITEMS; ++i)
        if (text.find(BaudList[i]) != std::string::npos)
            return i;
    return -1;
}

void set_port_field(char (&field)[20], const char* text)
{
    // One byte is held back for the terminator: a text of 25 characters is cut to 19 and the '\0'
    // goes to index 19.
    size_t n = strnlen(text, sizeof field - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

PortKeep port_fields_kept(const PortValues& file)
{
    PortKeep keep;
    // A value of 19 characters still fits with its terminator, one of 20 does not. A value the
    // file lacks is not kept.
    keep.port = file.port && file.port->size() >= sizeof(PortConfigData::Port);
    keep.baud = file.baud && file.baud->size() >= sizeof(PortConfigData::Baud);
    return keep;
}

namespace {

std::string field_text(const char (&field)[20])
{
    return std::string(field, strnlen(field, sizeof field));
}

}  // namespace

PortRewrite port_rewrite(const PortConfigData& window, const PortConfigData& loaded, const PortValues& file,
                         PortKeep keep)
{
    PortRewrite r;
    // The comparison uses the file's full text; the loaded record steps in where the file has no
    // such value.
    const std::string file_port = file.port.value_or(field_text(loaded.Port));
    const std::string file_baud = file.baud.value_or(field_text(loaded.Baud));
    r.needed =
        (!keep.port && field_text(window.Port) != file_port) || (!keep.baud && field_text(window.Baud) != file_baud);
    // A kept value comes from the file even when the other field caused the rewrite, so changing
    // the speed does not shorten a long port path.
    r.port = keep.port && file.port ? *file.port : field_text(window.Port);
    r.baud = keep.baud && file.baud ? *file.baud : field_text(window.Baud);
    return r;
}

std::string kept_port_text(PortField field, const std::string& value, const char* file)
{
    if (field == PortField::port)
        return text_printf(_("The port %s in %s is longer than this window can hold: Apply leaves it as it is "
                             "unless another port is chosen"),
                           value.c_str(), file);
    return text_printf(_("The speed %s in %s is longer than this window can hold: Apply leaves it as it is "
                         "unless another speed is chosen"),
                       value.c_str(), file);
}

int scale_value_for(int stored, double lower, double upper)
{
    // Rounding goes inward, so the result stays in the range even for fractional ends: a lower end
    // of 10.5 gives 11.
    if (stored < lower)
        return static_cast<int>(std::ceil(lower));
    if (stored > upper)
        return static_cast<int>(std::floor(upper));
    return stored;
}

void take_window_fields(const ConfigData& window, ConfigData& file)
{
    // Right_Button_Once belongs to the right-button applet and the driver,
    // down_up and button to the driver: a press or a touch made while the
    // window is open stays.
    const ConfigData live = file;
    // The whole record is overwritten, so the fields that are not the window's must be put back
    // from the copy taken above.
    file = window;
    file.x = -1;
    file.y = -1;
    file.Right_Button_Once = live.Right_Button_Once;
    file.down_up = live.down_up;
    file.button = live.button;
}

StartLoad load_whole_setting(const char* path, ConfigData* data, int* err)
{
    // A file caught short (an outside writer halfway) is read again for a
    // while; the record takes only a whole read.
    constexpr int TRIES = 20;
    ConfigData read = *data;
    for (int tries = 0;; ++tries) {
        // Each try starts from the caller's values again, so that numbers from a short read do not
        // mix with the next one.
        read = *data;
        int fields = 0;
        // When the load itself fails there is no further try and *data stays as it was; a missing
        // file is told apart by ENOENT.
        if (!load_setting_from(path, &read, &fields)) {
            *err = errno;
            return *err == ENOENT ? StartLoad::missing : StartLoad::failed;
        }
        if (fields == CONFIG_FIELD_COUNT) {
            *data = read;
            return StartLoad::whole;
        }
        // Gives up after 20 short reads with 19 pauses of 5 ms between them, about 95 ms in all.
        if (tries + 1 >= TRIES)
            break;
        timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    *data = read;
    *err = EBADMSG;
    // The last read went well but was short, so no call left an errno; EBADMSG stands for that
    // case.
    return StartLoad::failed;
}

std::string save_failure_text(const char* path, int err)
{
    return text_printf(_("Could not write %s: %s"), path, settings_error(err));
}

std::string read_failure_text(const char* path, int err)
{
    return text_printf(_("Could not read %s: %s"), path, settings_error(err));
}

std::string unread_failure_text(const char* path, int err)
{
    return text_printf(_("Could not read %s when the window opened (%s): nothing was written to it"), path,
                       settings_error(err));
}

// Meant for an Apply where something failed: the last line is also what remains when all was saved
// and kept. The cases are tried in order, and a calibration not kept is named when nothing else
// failed.
std::string save_failure_headline(bool settings_saved, bool port_tried, bool port_saved, bool calibration_kept)
{
    if (settings_saved && (!port_tried || port_saved) && !calibration_kept)
        return _("The settings were saved and the calibration applies now, but it is not kept for the touch "
                 "screen's next start.");
    if (!settings_saved && port_tried && port_saved)
        return _("The port and speed were saved, the other settings were not.");
    if (settings_saved && port_tried && !port_saved)
        return _("The settings were saved, but not the port and speed.");
    return _("The settings were not saved.");
}

// A missing file is no failure of reading, so it gets a notice only when write_err is set.
Notice open_notice(const char* path, StartLoad load, int load_err, int write_err, const AccessFacts& facts)
{
    if (load == StartLoad::failed)
        return {_("The stored settings could not be read, so the window does not show them. Apply will not write "
                  "over the file."),
                with_advice(read_failure_text(path, load_err), permission_advice(facts, load_err))};
    if (write_err != 0)
        return {_("The settings cannot be saved: Apply and OK will not change them."),
                with_advice(save_failure_text(path, write_err), permission_advice(facts, write_err))};
    return {};
}
