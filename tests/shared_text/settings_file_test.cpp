// The settings file functions on temporary files: one write, the file kept,
// failures that leave the old text, and readers that never see a torn file.
#include "testsupport.h"

#include "child.h"
#include "settings_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace vlxtest;

namespace {

bool same(const ConfigData& a, const ConfigData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

TEST(SettingsFile, CreatesWithTheOrdinaryMode)
{
    TempDir dir;
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        const std::string path = dir / ("new" + std::to_string(mask));
        mode_t old = umask(mask);
        bool ok = save_setting_to(path.c_str(), DefaultConfigData);
        umask(old);
        ASSERT_TRUE(ok);
        EXPECT_EQ(stat_of(path).st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(read_file(path), settings_text(DefaultConfigData));
    }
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
