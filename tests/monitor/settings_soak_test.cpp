// The settings file under a writer that never pauses: 100 000 whole
// rewrites alternating two records while a reader loads it. Every field of
// every read must hold that field's value from one of the two records; a
// torn or half-read number would be in neither.
#include "testsupport.h"

#include "settings_file_reader.h"

#include <atomic>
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

SoakResult soak(const std::function<void(ConfigData*)>& load)
{
    ConfigData a, b;
    int32_t* fa = &a.MaximumX;
    int32_t* fb = &b.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        fa[i] = i % 10;               // one digit: the file is short
        fb[i] = -1234567 - 1111 * i;  // eight characters: the file is long
    }
    EXPECT_TRUE(save_setting(a));

    std::atomic<bool> done{false};
    std::atomic<int> write_failures{0};
    std::thread writer([&] {
        for (int n = 0; n < 100000; ++n)
            if (!save_setting(n % 2 ? a : b))
                write_failures.fetch_add(1);
        done.store(true);
    });

    SoakResult res;
    ConfigData r = a;
    int32_t* fr = &r.MaximumX;
    while (!done.load()) {
        load(&r);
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
    writer.join();
    EXPECT_EQ(write_failures.load(), 0);
    EXPECT_GT(res.reads, 100) << "the reads hardly overlapped the writes";
    printf("%ld reads, %ld mixed records, %ld bad fields\n", res.reads, res.mixed, res.bad);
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

}  // namespace
