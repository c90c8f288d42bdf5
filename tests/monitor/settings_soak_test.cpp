// The settings file under a writer that never pauses: 100 000 whole
// rewrites alternating two records while the monitor's load reads it.
// Every field of every read must hold that field's value from one of the
// two records; a torn or half-read number would be in neither.
#include "testsupport.h"

#include <atomic>
#include <thread>

namespace {

TEST(SettingsSoak, ReadsNeverYieldAValueFromNeitherRecord)
{
    ConfigData a, b;
    int32_t* fa = &a.MaximumX;
    int32_t* fb = &b.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        fa[i] = i % 10;             // one digit: the file is short
        fb[i] = -1234567 - 1111 * i;  // eight characters: the file is long
    }
    ASSERT_TRUE(save_setting(a));

    std::atomic<bool> done{false};
    std::atomic<int> write_failures{0};
    std::thread writer([&] {
        for (int n = 0; n < 100000; ++n)
            if (!save_setting(n % 2 ? a : b))
                write_failures.fetch_add(1);
        done.store(true);
    });

    long reads = 0, mixed = 0, bad = 0;
    std::string first_bad;
    ConfigData r = a;
    int32_t* fr = &r.MaximumX;
    while (!done.load()) {
        load_setting(&r);
        ++reads;
        int from_a = 0;
        for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
            if (fr[i] == fa[i])
                ++from_a;
            else if (fr[i] != fb[i] && bad++ == 0)
                first_bad = "field " + std::to_string(i) + " = " + std::to_string(fr[i]);
        }
        if (from_a != 0 && from_a != CONFIG_FIELD_COUNT)
            ++mixed;
    }
    writer.join();
    EXPECT_EQ(write_failures.load(), 0);
    EXPECT_EQ(bad, 0) << "first: " << first_bad << " (" << reads << " reads)";
    EXPECT_GT(reads, 100) << "the reads hardly overlapped the writes";
    RecordProperty("reads", std::to_string(reads));
    RecordProperty("mixed_records", std::to_string(mixed));
    printf("%ld reads, %ld mixed records, %ld bad fields\n", reads, mixed, bad);
}

}  // namespace
