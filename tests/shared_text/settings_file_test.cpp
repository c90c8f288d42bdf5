// The settings file functions on temporary files: one write, the file kept,
// failures that leave the old text, and readers that never see a torn file.
#include "testsupport.h"

#include "child.h"
#include "settings_file_updater.h"
#include "settings_text.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

using namespace vlxtest;

namespace {

bool same(const ConfigData& a, const ConfigData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct stat stat_of(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

ConfigData record(int32_t v)
{
    ConfigData d;
    int32_t f[CONFIG_FIELD_COUNT];
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        f[i] = v + i;
    std::memcpy(&d, f, sizeof d);
    return d;
}

TEST(SettingsFile, LoadThatCannotReadLeavesTheRecord)
{
    TempDir dir;
    const std::string missing = dir / "missing.conf";
    ConfigData d = record(5);
    errno = 0;
    EXPECT_FALSE(load_setting_from(missing.c_str(), &d));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(same(d, record(5)));
    EXPECT_FALSE(load_setting_from(dir.path().c_str(), &d));  // a directory
    EXPECT_TRUE(same(d, record(5)));
    EXPECT_FALSE(file_exists(missing));
}

TEST(SettingsFile, RoundTripsAndCutsLongerOldText)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    write_file(path, std::string(1000, '7') + "\n junk after\n");
    ConfigData live = DefaultConfigData;
    live.x = -1;
    live.y = -1;
    live.Right_Button_Once = 1;
    ASSERT_TRUE(save_setting_to(path.c_str(), live));
    EXPECT_EQ(read_file(path), settings_text(live));
    ConfigData back = {};
    EXPECT_TRUE(load_setting_from(path.c_str(), &back));
    EXPECT_TRUE(same(back, live));
    EXPECT_EQ(back.x, -1);
}

// Every way a program makes a missing settings file makes it as the
// package does, whatever the umask: mode 0660, and the settings group
// where it exists.
const std::function<bool(const std::string&)> MAKERS[] = {
    [](const std::string& path) { return save_setting_to(path.c_str(), DefaultConfigData); },
    [](const std::string& path) { return update_setting_at(path.c_str(), [](ConfigData&) { return true; }); },
    [](const std::string& path) { return SettingsFileUpdater(path).update([](ConfigData&) { return true; }, nullptr); },
};

TEST(SettingsFile, MadeForTheGroupOnlyWhateverTheUmask)
{
    TempDir dir;
    int n = 0;
    for (const auto& make : MAKERS)
        for (mode_t mask : {mode_t(0), mode_t(002), mode_t(022), mode_t(077)}) {
            const std::string path = dir / ("new" + std::to_string(n++));
            mode_t old = umask(mask);
            bool ok = make(path);
            umask(old);
            ASSERT_TRUE(ok) << path;
            EXPECT_EQ(stat_of(path).st_mode & 07777, 0660u) << "umask " << mask << ", maker " << n / 4;
            EXPECT_EQ(read_file(path), settings_text(DefaultConfigData));
        }
}

TEST(SettingsFile, MadeWithTheSettingsGroupWhereItExists)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to name the group in a private /etc/group";
    TempDir dir;
    constexpr gid_t GID = 4242;
    const std::string groups = dir / "group";
    write_file(groups, read_file("/etc/group") + SETTINGS_GROUP + ":x:" + std::to_string(GID) + ":\n");
    // in a mount namespace of its own, so that the machine's /etc is left alone
    const int status = in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(groups.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            return 77;
        int i = 0;
        for (const auto& make : MAKERS) {
            const std::string path = dir / ("grp" + std::to_string(i++));
            struct stat st;
            if (!make(path) || stat(path.c_str(), &st) != 0)
                return 1;
            if (st.st_gid != GID || (st.st_mode & 07777) != 0660)
                return 10 + i;
        }
        return 0;
    });
    if (status == 77)
        GTEST_SKIP() << "cannot bind a group file over /etc/group here";
    EXPECT_EQ(status, 0) << "10 + n: maker n gave another group or mode";
}

// A program killed while it makes a missing settings file leaves it whole
// or not there at all, never empty or short: an empty file would fail
// every later update. Each maker makes fresh files one after another in a
// child killed after a random number of them and a random while.
TEST(SettingsFile, AKillWhileMakingItLeavesItWholeOrAbsent)
{
    TempDir dir;
    auto* made = static_cast<std::atomic<long>*>(
        mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(made, MAP_FAILED);
    const std::string whole = settings_text(DefaultConfigData);
    std::mt19937 random(2);
    long kills = 0, files = 0, broken = 0;
    for (int round = 0; round < 300; ++round) {
        const auto& make = MAKERS[round % std::size(MAKERS)];
        const std::string sub = dir / ("r" + std::to_string(round));
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        made->store(0);
        const long target = long(random() % 8) + 1;
        const pid_t pid = fork();
        if (pid == 0) {
            for (long n = 0;; ++n) {
                (void)make(sub + "/s" + std::to_string(n) + ".conf");
                made->fetch_add(1);
            }
        }
        ASSERT_GT(pid, 0);
        // polls a count, then spins a random while: the kill lands anywhere
        // in a later file's making
        while (made->load() < target)
            sched_yield();
        for (long spin = long(random() % 20000); spin > 0; --spin)
            (void)made->load();
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ++kills;
        for (long n = 0, last = made->load(); n <= last; ++n) {
            const std::string path = sub + "/s" + std::to_string(n) + ".conf";
            if (!file_exists(path))
                continue;
            ++files;
            if (read_file(path) != whole || (stat_of(path).st_mode & 07777) != 0660) {
                if (broken++ == 0)
                    ADD_FAILURE() << path << " holds \"" << read_file(path) << "\"";
            }
        }
    }
    munmap(made, sizeof(std::atomic<long>));
    printf("%ld kills while making files, %ld files made, %ld not whole\n", kills, files, broken);
    EXPECT_EQ(broken, 0);
}

TEST(SettingsFile, SaveKeepsTheFileItsOwnerAndMode)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    write_file(path, "1\n");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
    }
    const struct stat before = stat_of(path);
    for (int32_t v : {100000, -5, 0}) {
        ASSERT_TRUE(save_setting_to(path.c_str(), record(v)));
        const struct stat after = stat_of(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(read_file(path), settings_text(record(v)));
    }
}

TEST(SettingsFile, FailedSaveLeavesTheOldText)
{
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(save_setting_to((dir / "no/such/dir").c_str(), DefaultConfigData));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(save_setting_to(dir.path().c_str(), DefaultConfigData));
    EXPECT_EQ(errno, EISDIR);

    // The disk fills up (here: a file size limit) before the text fits.
    struct Row {
        std::string old_text;
        ConfigData data;
    };
    ConfigData widest;
    std::vector<int32_t> mins(CONFIG_FIELD_COUNT, INT32_MIN);
    std::memcpy(&widest, mins.data(), sizeof widest);
    const Row rows[] = {
        {"1\n", DefaultConfigData},
        {"", DefaultConfigData},
        {settings_text(DefaultConfigData), widest},
    };
    for (const Row& r : rows) {
        const std::string path = dir / "limited.conf";
        write_file(path, r.old_text);
        const rlim_t limit = r.old_text.size() + 10;
        int status = in_child([&] {
            limit_file_size(limit);
            bool ok = save_setting_to(path.c_str(), r.data);
            return status_of(ok, errno);
        });
        EXPECT_EQ(status, EFBIG) << r.old_text;
        EXPECT_EQ(read_file(path), r.old_text);
    }
}

TEST(SettingsFile, UnwritableForTheUserLeavesTheOldText)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to play another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "s.conf";
    write_file(path, "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    int status = in_child([&] {
        if (!become_nobody())
            return 254;
        bool ok = save_setting_to(path.c_str(), DefaultConfigData);
        return status_of(ok, errno);
    });
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(read_file(path), "old\n");
}

// A reader while saves go on reads every field, each from one of the two
// records: never an empty or short file, never a cut number.
TEST(SettingsFile, ReadersNeverSeeATornFile)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    const ConfigData a = record(5);         // short numbers
    const ConfigData b = record(-1234567);  // long ones
    ASSERT_TRUE(save_setting_to(path.c_str(), a));
    std::atomic<bool> stop{false};
    std::atomic<int> failed_saves{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000 && !stop; ++i)
            if (!save_setting_to(path.c_str(), i % 2 ? a : b))
                ++failed_saves;
        stop = true;
    });
    int32_t fa[CONFIG_FIELD_COUNT], fb[CONFIG_FIELD_COUNT], fr[CONFIG_FIELD_COUNT];
    std::memcpy(fa, &a, sizeof fa);
    std::memcpy(fb, &b, sizeof fb);
    long reads = 0, torn = 0;
    const ConfigData unread = record(900000);
    while (!stop) {
        ConfigData r = unread;
        load_setting_from(path.c_str(), &r);
        std::memcpy(fr, &r, sizeof fr);
        for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
            torn += fr[i] != fa[i] && fr[i] != fb[i];
        ++reads;
    }
    writer.join();
    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(torn, 0) << "over " << reads << " reads";
    EXPECT_GT(reads, 0);
}

// The lock the library's readers and writers share is advisory: another
// process that holds it (and never lets go) delays a load or a save a
// little, but they still happen.
TEST(SettingsFile, AForeignLockDoesNotStallLoadOrSave)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), record(1)));
    for (int op : {LOCK_EX, LOCK_SH}) {
        int holder = open(path.c_str(), O_RDONLY);
        ASSERT_EQ(flock(holder, op), 0);
        ASSERT_TRUE(save_setting_to(path.c_str(), record(op)));
        ConfigData d = {};
        EXPECT_TRUE(load_setting_from(path.c_str(), &d));
        EXPECT_TRUE(same(d, record(op)));
        close(holder);
    }
}

}  // namespace

namespace {

// Reads field i of the file at path.
int32_t field_of(const std::string& path, int i)
{
    ConfigData d = DefaultConfigData;
    EXPECT_TRUE(load_setting_from(path.c_str(), &d));
    int32_t f[CONFIG_FIELD_COUNT];
    std::memcpy(f, &d, sizeof f);
    return f[i];
}

int32_t& field(ConfigData& d, int i)
{
    return reinterpret_cast<int32_t*>(&d)[i];
}

}  // namespace

// Writers in several processes, each counting in a field of its own: every
// change lands, none is undone by another writer's stale copy.
TEST(SettingsUpdate, NoChangeIsLostBetweenWriters)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ConfigData zero = {};
    ASSERT_TRUE(save_setting_to(path.c_str(), zero));
    constexpr int writers = 4, rounds = 300;
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            // half of them keep the file open between their updates
            SettingsFileUpdater updater(path);
            auto count = [&](ConfigData& d) {
                ++field(d, w);
                return true;
            };
            int failed = 0;
            for (int r = 0; r < rounds; ++r)
                failed += w % 2 ? !updater.update(count, nullptr) : !update_setting_at(path.c_str(), count);
            _exit(failed == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(field_of(path, w), rounds) << "field " << w;
}

// The kept-open updater opens the file once, and follows the name when the
// file is replaced or removed under it, whether it finds that out itself or
// is told by its caller's watch after the write.
TEST(SettingsUpdater, KeepsTheFileOpenAndFollowsItsName)
{
    TempDir dir;
    const std::string path = dir / "s.conf", old_link = dir / "old", spare = dir / "spare";
    ASSERT_TRUE(save_setting_to(path.c_str(), record(100)));
    SettingsFileUpdater updater(path);
    auto set_x = [](int32_t x) {
        return [x](ConfigData& d) {
            d.x = x;
            return true;
        };
    };
    ConfigData result = {};
    ASSERT_TRUE(updater.update(set_x(1), &result));
    EXPECT_EQ(result.x, 1);
    EXPECT_EQ(result.MaximumX, 100);

    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(in, path.c_str(), IN_OPEN), 0);
    ASSERT_TRUE(updater.update(set_x(2), nullptr));
    char buf[4096];
    EXPECT_LT(read(in, buf, sizeof buf), 0) << "opened again";
    close(in);
    EXPECT_EQ(field_of(path, 15), 2);

    // replaced by a rename: the update lands in the new file, the old one
    // is left as it was
    ASSERT_EQ(link(path.c_str(), old_link.c_str()), 0);
    ASSERT_TRUE(save_setting_to(spare.c_str(), record(200)));
    ASSERT_EQ(rename(spare.c_str(), path.c_str()), 0);
    ASSERT_TRUE(updater.update(set_x(3), &result));
    EXPECT_EQ(result.MaximumX, 200);
    EXPECT_EQ(field_of(path, 15), 3);
    EXPECT_EQ(field_of(old_link, 15), 2);

    // removed: made again from the defaults
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(updater.update(set_x(4), &result));
    EXPECT_EQ(result.MaximumX, DefaultConfigData.MaximumX);
    EXPECT_EQ(field_of(path, 15), 4);

    // replaced while the update ran, as the caller's watch says: made again
    // on the file the name points at now
    int settled = 0;
    auto settle = [&] {
        if (settled++ > 0)
            return false;
        EXPECT_TRUE(save_setting_to(spare.c_str(), record(300)));
        EXPECT_EQ(rename(spare.c_str(), path.c_str()), 0);
        return true;
    };
    ASSERT_TRUE(updater.update(set_x(5), &result, settle));
    EXPECT_EQ(settled, 2);
    EXPECT_EQ(result.MaximumX, 300);
    EXPECT_EQ(field_of(path, 15), 5);
}

// What the file holds is never replaced by defaults when it could not be
// read whole: the update writes nothing, and says why.
TEST(SettingsUpdate, AFileNotReadWholeIsNeverWritten)
{
    TempDir dir;
    const std::string full = settings_text(record(3));
    struct Row {
        const char* name;
        std::string text;
        int err;
    };
    const Row rows[] = {
        {"empty", "", EBADMSG},
        {"short", "1 2 3\n", EBADMSG},
        {"a word", "830\n240\nabc\n" + full, EBADMSG},
        {"cut number", full.substr(0, full.size() - 4), EBADMSG},
    };
    for (const Row& r : rows) {
        const std::string path = dir / r.name;
        write_file(path, r.text);
        bool called = false;
        errno = 0;
        EXPECT_FALSE(update_setting_at(path.c_str(), [&](ConfigData&) { return called = true; })) << r.name;
        EXPECT_EQ(errno, r.err) << r.name;
        EXPECT_FALSE(called) << r.name;
        EXPECT_EQ(read_file(path), r.text) << r.name;
    }

    // Not regular files: a directory, and a FIFO that would block open().
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    int status = in_child([&] {
        alarm(5);
        ConfigData d = record(1);
        if (load_setting_from(fifo.c_str(), &d) || errno != EINVAL || !same(d, record(1)))
            return 1;
        if (update_setting_at(fifo.c_str(), [](ConfigData&) { return true; }) || errno != EINVAL)
            return 2;
        if (save_setting_to(fifo.c_str(), d) || errno != EINVAL)
            return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    errno = 0;
    EXPECT_FALSE(update_setting_at(dir.path().c_str(), [](ConfigData&) { return true; }));
    EXPECT_EQ(errno, EISDIR);

    if (geteuid() == 0) {
        // May write but not read.
        const std::string path = dir / "write-only.conf";
        write_file(path, full);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(path.c_str(), 0622), 0);
        status = in_child([&] {
            if (!become_nobody())
                return 254;
            bool ok = update_setting_at(path.c_str(), [](ConfigData& d) {
                d.Right_Button_Once = 1;
                return true;
            });
            return status_of(ok, errno);
        });
        EXPECT_EQ(status, EACCES);
        EXPECT_EQ(read_file(path), full);
    }
}

TEST(SettingsUpdate, MissingFileIsMadeFromTheDefaults)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ConfigData got = {};
    ASSERT_TRUE(update_setting_at(
        path.c_str(),
        [](ConfigData& d) {
            d.Right_Button_Once = 1;
            return true;
        },
        &got));
    ConfigData want = DefaultConfigData;
    want.Right_Button_Once = 1;
    EXPECT_TRUE(same(got, want));
    EXPECT_EQ(read_file(path), settings_text(want));

    // A change that declines writes nothing and hands back what was read.
    ConfigData seen = {};
    ASSERT_TRUE(update_setting_at(
        path.c_str(),
        [](ConfigData& d) {
            d.x = 77;
            return false;
        },
        &seen));
    EXPECT_TRUE(same(seen, want));
    EXPECT_EQ(read_file(path), settings_text(want));

    // A file that cannot be written whole when made is not left behind.
    const std::string limited = dir / "limited.conf";
    int status = in_child([&] {
        limit_file_size(10);
        bool ok = update_setting_at(limited.c_str(), [](ConfigData&) { return true; });
        return status_of(ok, errno);
    });
    EXPECT_EQ(status, EFBIG);
    EXPECT_FALSE(file_exists(limited));
}

// A size limit below the text is found before any byte changes, also when
// the file does not grow, and never ends the writer by SIGXFSZ.
TEST(SettingsUpdate, SizeLimitNeverTearsTheFile)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    const std::string old_text = settings_text(record(-1234567)) + std::string(100, ' ');
    for (int use_update = 0; use_update < 2; ++use_update) {
        write_file(path, old_text);
        int status = in_child([&] {
            struct rlimit lim = {100, 100};  // SIGXFSZ left at its default: it would kill
            setrlimit(RLIMIT_FSIZE, &lim);
            bool ok = use_update ? update_setting_at(path.c_str(),
                                                     [](ConfigData& d) {
                                                         d.x = 1;
                                                         return true;
                                                     })
                                 : save_setting_to(path.c_str(), record(-7654321));
            return status_of(ok, errno);
        });
        EXPECT_EQ(status, EFBIG) << use_update;
        EXPECT_EQ(read_file(path), old_text) << use_update;
    }
}

// An update waits for another update's hold, however long it takes within
// reason; a hold that never ends makes it give up without writing.
TEST(SettingsUpdate, WaitsForTheLockAndNeverWritesWithoutIt)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), record(1)));
    int holder = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::thread release([&] {
        usleep(300 * 1000);
        flock(holder, LOCK_UN);
    });
    EXPECT_TRUE(update_setting_at(path.c_str(), [](ConfigData& d) {
        d.x = 5;
        return true;
    }));
    release.join();
    EXPECT_EQ(field_of(path, 15), 5);

    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    errno = 0;
    EXPECT_FALSE(update_setting_at(path.c_str(), [](ConfigData& d) {
        d.x = 6;
        return true;
    }));
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(field_of(path, 15), 5);
    close(holder);
}

// Only a bounded prefix is read: numbers past it are not looked for.
TEST(SettingsFile, ReadsABoundedPrefix)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    for (size_t blanks : {SETTINGS_READ_MAX - 300, SETTINGS_READ_MAX + 1}) {
        write_file(path, std::string(blanks, ' ') + settings_text(record(2)));
        ConfigData d = record(50);
        EXPECT_TRUE(load_setting_from(path.c_str(), &d));
        EXPECT_TRUE(same(d, blanks < SETTINGS_READ_MAX ? record(2) : record(50))) << blanks;
    }
}
