#include "file_follow_up.h"

#include "file_path.h"
#include "i18n.h"
#include "name_watch.h"
#include "settings_file.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// A touch's report waits this long at most for the settings file's lock
// (our own programs hold it for tens of microseconds); one that cannot
// take it is kept, tried again every REPORT_RETRY_MS and whenever the lock
// may have been let go, and the pointer goes on meanwhile.
constexpr long REPORT_LOCK_WAIT_US = 2000;

}  // namespace

FileFollowUp::FileFollowUp(std::string settings, std::string xconfig, std::string map)
    : settings_(std::move(settings)), xconfig_(std::move(xconfig)), settings_name_(name_of(settings_)),
      xconfig_name_(name_of(xconfig_)), map_name_(name_of(map)), updater_(settings_)
{}

void FileFollowUp::watch(bool xconfig)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        fprintf(stderr, _("vlx_touchd: inotify: %s; changes of the files are not followed\n"), strerror(errno));
        return;
    }
    // The settings file's own watch sees every write, also one through
    // a descriptor that is never closed; the directory's sees the file
    // made, replaced or removed, and the touch map beside it rewritten
    // (in place, and closed).
    const uint32_t names = IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
    settings_dir_wd_ = inotify_add_watch(fd_, directory_of(settings_).c_str(), names | IN_CLOSE_WRITE);
    if (settings_dir_wd_ < 0)
        fprintf(stderr, _("vlx_touchd: cannot watch %s: %s\n"), directory_of(settings_).c_str(), strerror(errno));
    watch_settings_file();
    if (xconfig) {
        // the same directory may hold both: its watch then sees both
        xconfig_wd_ = inotify_add_watch(fd_, directory_of(xconfig_).c_str(), names | IN_CLOSE_WRITE | IN_MASK_ADD);
        if (xconfig_wd_ < 0)
            fprintf(stderr, _("vlx_touchd: cannot watch %s: %s\n"), directory_of(xconfig_).c_str(), strerror(errno));
    }
}

// (Re)places the watch of the settings file on the file its name points
// at now (none while it is missing: the directory's watch sees it made).
// While reports wait for the lock, a reader's close tells that its lock
// is gone.
void FileFollowUp::watch_settings_file()
{
    if (fd_ < 0)
        return;
    const uint32_t closed = unwritten_ ? IN_CLOSE_NOWRITE : 0;
    settings_file_wd_ = watch_name(
        fd_, settings_.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | closed, settings_file_wd_);
}

FileEvents FileFollowUp::take()
{
    FileEvents e;
    const std::string &sname = settings_name_, &xname = xconfig_name_, &mname = map_name_;
    read_name_events(fd_, [&](const inotify_event& ev) {
        const bool named = ev.len > 0;
        if (ev.mask & IN_Q_OVERFLOW) {
            e.settings_replaced = e.xconfig = e.map = true;
        } else if (ev.wd == settings_file_wd_) {
            if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                e.settings_replaced = true;
            else if (ev.mask & IN_CLOSE_NOWRITE)
                e.settings_closed = true;
            else
                e.settings = true;
        } else {
            if (ev.wd == settings_dir_wd_ && named && sname == ev.name)
                (ev.mask & IN_CLOSE_WRITE ? e.settings : e.settings_replaced) = true;
            if (ev.wd == settings_dir_wd_ && named && mname == ev.name)
                e.map = true;
            if (ev.wd == xconfig_wd_ && named && xname == ev.name)
                e.xconfig = true;
        }
    });
    return e;
}

FileEvents FileFollowUp::take_deferred()
{
    return std::exchange(deferred_, FileEvents{});
}

void FileFollowUp::follow_replaced()
{
    updater_.reopen();
    watch_settings_file();
}

void FileFollowUp::write(const FileUpdate& u, ConfigData& settings)
{
    if (unwritten_)
        store(merged(*unwritten_, u), 0, settings);
    else
        store(u, REPORT_LOCK_WAIT_US, settings);
}

void FileFollowUp::retry(ConfigData& settings, long wait_us)
{
    if (unwritten_)
        store(*unwritten_, wait_us, settings);
}

void FileFollowUp::store(const FileUpdate& u, long wait_us, ConfigData& settings)
{
    const bool kept_before = unwritten_.has_value();
    ConfigData saved;
    std::function<bool()> settle_fn;
    if (fd_ >= 0)
        settle_fn = [this] { return settle(); };
    if (updater_.update([&](ConfigData& d) { return u.apply(d), true; }, &saved, settle_fn, wait_us)) {
        settings = saved;  // the file as it is now, others' changes before the lock included
        unwritten_.reset();
        write_failed_.clear();
        if (locked_out_.said)
            fprintf(stderr, _("vlx_touchd: %s is written again\n"), settings_.c_str());
        locked_out_.clear();
    } else if (errno == ETIMEDOUT) {
        // the latest state wins; the driver goes by it meanwhile
        unwritten_ = u;
        u.apply(settings);
        locked_out_.say(_("vlx_touchd: cannot write %s now: %s; the touches go on and are written once it "
                          "lets go\n"),
                        settings_.c_str(), settings_error(errno));
    } else {
        unwritten_.reset();
        write_failed_.say(_("vlx_touchd: cannot write %s: %s\n"), settings_.c_str(), settings_error(errno));
    }
    if (kept_before != unwritten_.has_value())
        watch_settings_file();
}

// Under the lock, right after a write: the queued events are taken, so
// that the write does not wake the loop. A change of the settings file
// among them is ours or was read by the update; anything else is left
// for the loop. True when the settings file's name may point at another
// file now: the update is then made again there.
bool FileFollowUp::settle()
{
    FileEvents e = take();
    deferred_.xconfig |= e.xconfig;
    deferred_.map |= e.map;
    deferred_.settings_closed |= e.settings_closed;
    if (!e.settings_replaced)
        return false;
    watch_settings_file();
    return true;
}
