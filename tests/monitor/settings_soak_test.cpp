// The settings file under a writer that never pauses: 100 000 whole
// rewrites alternating two records while a reader loads it. Every field of
// every read must hold that field's value from one of the two records; a
// torn or half-read number would be in neither. Then the same with the
// lock kept by another program while a writer rewrites the file outside
// it.
#include "testsupport.h"

#include "settings_file_reader.h"
#include "settings_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// The fixed path is written here: only where /etc is the sandbox's overlay.
bool in_sandbox()
{
    std::ifstream mounts("/proc/self/mounts");
    std::string dev, dir, type, rest;
    while (mounts >> dev >> dir >> type && std::getline(mounts, rest))
        if (dir == "/etc" && type == "overlay")
            return true;
    return false;
}

struct SoakResult {
    long reads = 0, mixed = 0, bad = 0;
    std::string first_bad;
};

struct Records {
    ConfigData a, b;
    Records()
    {
        int32_t* fa = &a.MaximumX;
        int32_t* fb = &b.MaximumX;
        for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
            fa[i] = i % 10;               // one digit: the file is short
            fb[i] = -1234567 - 1111 * i;  // eight characters: the file is long
        }
    }
    // Counts what r holds that neither record does.
    void check(const ConfigData& r, SoakResult& res) const
    {
        const int32_t* fa = &a.MaximumX;
        const int32_t* fb = &b.MaximumX;
        const int32_t* fr = &r.MaximumX;
        ++res.reads;
        int from_a = 0;
        for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
            if (fr[i] == fa[i])
                ++from_a;
            else if (fr[i] != fb[i] && res.bad++ == 0)
                res.first_bad = "field " + std::to_string(i) + " = " + std::to_string(fr[i]);
        }
        if (from_a != 0 && from_a != CONFIG_FIELD_COUNT)
            ++res.mixed;
    }
};

SoakResult soak(const std::function<void(ConfigData*)>& load)
{
    const Records rec;
    EXPECT_TRUE(save_setting(rec.a));

    std::atomic<bool> done{false};
    std::atomic<int> write_failures{0};
    std::thread writer([&] {
        for (int n = 0; n < 100000; ++n)
            if (!save_setting(n % 2 ? rec.a : rec.b))
                write_failures.fetch_add(1);
        done.store(true);
    });

    SoakResult res;
    ConfigData r = rec.a;
    while (!done.load()) {
        load(&r);
        rec.check(r, res);
    }
    writer.join();
    EXPECT_EQ(write_failures.load(), 0);
    EXPECT_GT(res.reads, 100) << "the reads hardly overlapped the writes";
    printf("%ld reads, %ld mixed records, %ld bad fields\n", res.reads, res.mixed, res.bad);
    return res;
}

// Another program holds the file's lock throughout while a writer rewrites
// the file in place outside it: loads go ahead without the lock, and must
// still take no number of neither record.
SoakResult soak_outside_lock(const std::function<void(ConfigData*)>& load)
{
    const Records rec;
    EXPECT_TRUE(save_setting(rec.a));
    char ta[SETTINGS_TEXT_MAX], tb[SETTINGS_TEXT_MAX];
    const size_t la = format_settings(rec.a, ta), lb = format_settings(rec.b, tb);
    const int holder = open(SETTING_FILE, O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(flock(holder, LOCK_EX), 0);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open(SETTING_FILE, O_WRONLY | O_CLOEXEC);
        for (int n = 0; !stop.load(); ++n) {
            const char* t = n % 2 ? ta : tb;
            const size_t len = n % 2 ? la : lb;
            if (pwrite(fd, t, len, 0) != ssize_t(len) || ftruncate(fd, off_t(len)) != 0)
                ADD_FAILURE() << "the writer failed: " << strerror(errno);
        }
        EXPECT_EQ(pwrite(fd, ta, la, 0), ssize_t(la));
        EXPECT_EQ(ftruncate(fd, off_t(la)), 0);
        close(fd);
    });

    SoakResult res;
    ConfigData r = rec.a;
    for (int i = 0; i < 2000; ++i) {
        load(&r);
        rec.check(r, res);
    }
    stop.store(true);
    writer.join();
    close(holder);
    printf("%ld reads outside the lock, %ld mixed records, %ld bad fields\n", res.reads, res.mixed, res.bad);
    return res;
}

TEST(SettingsSoak, LoadSettingNeverYieldsAValueFromNeitherRecord)
{
    if (!in_sandbox())
        GTEST_SKIP() << "writes /etc/velmorax.conf: run it in the sandbox";
    SoakResult r = soak([](ConfigData* d) { load_setting(d); });
    EXPECT_EQ(r.bad, 0) << "first: " << r.first_bad << " (" << r.reads << " reads)";
}

TEST(SettingsSoak, MonitorsConfirmedLoadNeverYieldsAValueFromNeitherRecord)
{
    if (!in_sandbox())
        GTEST_SKIP() << "writes /etc/velmorax.conf: run it in the sandbox";
    // as one load of the monitor's: the file opened, read until two reads
    // agree, closed
    SoakResult r = soak([](ConfigData* d) { SettingsFileReader(SETTING_FILE).load(d, /*confirm=*/true); });
    EXPECT_EQ(r.bad, 0) << "first: " << r.first_bad << " (" << r.reads << " reads)";
}

// The monitor's own path: one descriptor kept open across all the reads.
TEST(SettingsSoak, KeptOpenReaderNeverYieldsAValueFromNeitherRecord)
{
    if (!in_sandbox())
        GTEST_SKIP() << "writes /etc/velmorax.conf: run it in the sandbox";
    SettingsFileReader reader(SETTING_FILE);
    SoakResult r = soak([&](ConfigData* d) { reader.load(d, /*confirm=*/true); });
    EXPECT_EQ(r.bad, 0) << "first: " << r.first_bad << " (" << r.reads << " reads)";
}

TEST(SettingsSoak, WithTheLockKeptByAnotherNoReadTakesAHalfWrittenRecord)
{
    if (!in_sandbox())
        GTEST_SKIP() << "writes /etc/velmorax.conf: run it in the sandbox";
    struct Case {
        const char* reader;
        std::function<void(ConfigData*)> load;
    };
    SettingsFileReader kept(SETTING_FILE);
    const Case cases[] = {
        {"load_setting", [](ConfigData* d) { load_setting(d); }},
        {"the monitor's kept-open reader", [&](ConfigData* d) { kept.load(d, /*confirm=*/true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        SoakResult r = soak_outside_lock(c.load);
        EXPECT_EQ(r.bad, 0) << "first: " << r.first_bad << " (" << r.reads << " reads)";
    }
}

}  // namespace
