// The touch map under a writer that never pauses and under kills: a writer
// alternates a long map and a short one while a reader loads it, and a
// saver is killed at random points. Every load must give one writer's
// whole map (or keep the one before it), never the short map with the long
// one's tail.
#include "testsupport.h"

#include "touch_map.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <random>
#include <thread>

using namespace vlxtest;

namespace {

// The long map names a long monitor and holds a transform; the short one
// names another monitor only. A short text over a long one that keeps the
// long one's tail reads as the short monitor with the long transform.
struct Maps {
    TouchMapData longer, shorter;
    Maps()
    {
        longer.Monitor = std::string(200, 'L');
        longer.Has_Transform = true;
        longer.Transform = {-3.0303030303030303e-4, 1.2e-7, 1.0909090909090908, -2.5e-9, 2.1929824561403509e-4,
                            -0.06578947368421052};
        const int32_t limits[TOUCH_MAP_LIMITS] = {3600, 304, 3640, 800, 1, 0};
        std::copy(std::begin(limits), std::end(limits), longer.Limits);
        shorter.Monitor = "S";
    }
    bool whole(const TouchMapData& m) const { return m == longer || m == shorter; }
};

struct Counts {
    long loads = 0, mixed = 0, kept = 0, failed = 0;
};

// One load into m, which holds a whole map before: counted as mixed when
// it gives a map that neither writer wrote, as kept when it failed and
// left m as it was.
void load_and_count(const char* path, const Maps& maps, TouchMapData& m, Counts& c)
{
    ++c.loads;
    if (!load_touch_map_from(path, &m)) {
        if (errno == EBADMSG || errno == ETIMEDOUT)
            ++c.kept;
        else
            ++c.failed;
    }
    if (!maps.whole(m)) {
        ++c.mixed;
        m = maps.longer;
    }
}

struct Files {
    TempDir dir;
    std::string settings = dir / "velmorax.conf", map = touch_map_path(settings);
    Files() { write_file(settings, config_text(DefaultConfigData)); }
};

TEST(TouchMapSoak, ReadersNeverSeeAMixOfTwoWriters)
{
    const Maps maps;
    Files f;
    ASSERT_TRUE(save_touch_map_to(f.map.c_str(), maps.longer, f.settings.c_str()));

    std::atomic<bool> done{false};
    std::atomic<int> write_failures{0};
    std::thread writer([&] {
        for (int n = 0; n < 40000; ++n)
            if (!save_touch_map_to(f.map.c_str(), n % 2 ? maps.longer : maps.shorter, f.settings.c_str()))
                write_failures.fetch_add(1);
        done.store(true);
    });
    Counts c;
    TouchMapData m = maps.longer;
    while (!done.load())
        load_and_count(f.map.c_str(), maps, m, c);
    writer.join();
    printf("%ld loads, %ld mixed maps, %ld kept the map before, %ld failed\n", c.loads, c.mixed, c.kept, c.failed);
    EXPECT_EQ(write_failures.load(), 0);
    EXPECT_GT(c.loads, 100) << "the loads hardly overlapped the saves";
    EXPECT_EQ(c.mixed, 0);
    EXPECT_EQ(c.failed, 0);
}

// Another program keeps the lock throughout while a writer that does not
// take it rewrites the file in place with the two texts a save writes:
// loads go ahead without the lock, and must still take no mixed map.
TEST(TouchMapSoak, WithTheLockKeptByAnotherNoLoadTakesAMix)
{
    const Maps maps;
    Files f;
    ASSERT_TRUE(save_touch_map_to(f.map.c_str(), maps.shorter, f.settings.c_str()));
    const std::string short_text = read_file(f.map);
    ASSERT_TRUE(save_touch_map_to(f.map.c_str(), maps.longer, f.settings.c_str()));
    const std::string long_text = read_file(f.map);

    const int holder = open(f.map.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open(f.map.c_str(), O_WRONLY | O_CLOEXEC);
        for (int n = 0; !stop.load(); ++n) {
            const std::string& t = n % 2 ? long_text : short_text;
            if (pwrite(fd, t.data(), t.size(), 0) != ssize_t(t.size()) || ftruncate(fd, off_t(t.size())) != 0)
                ADD_FAILURE() << "the writer failed: " << strerror(errno);
        }
        close(fd);
    });
    Counts c;
    TouchMapData m = maps.longer;
    for (int i = 0; i < 3000; ++i)
        load_and_count(f.map.c_str(), maps, m, c);
    stop.store(true);
    writer.join();
    close(holder);
    printf("%ld loads outside the lock, %ld mixed maps, %ld kept the map before, %ld failed\n", c.loads, c.mixed,
           c.kept, c.failed);
    EXPECT_EQ(c.mixed, 0);
    EXPECT_EQ(c.failed, 0);
}

// A saver alternating the two maps is killed with SIGKILL after a random
// number of saves; whatever it was doing then, the file loads as one
// whole map.
TEST(TouchMapSoak, AKilledSaverLeavesOneWholeMap)
{
    const Maps maps;
    Files f;
    ASSERT_TRUE(save_touch_map_to(f.map.c_str(), maps.longer, f.settings.c_str()));
    auto* saves = static_cast<std::atomic<long>*>(
        mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(saves, MAP_FAILED);
    std::mt19937 random(23);
    Counts c;
    long not_whole_loads = 0;
    for (int round = 0; round < 1000; ++round) {
        saves->store(0);
        const long target = long(random() % 64) + 1;
        const pid_t pid = fork();
        if (pid == 0) {
            for (long n = 0;; ++n) {
                (void)save_touch_map_to(f.map.c_str(), n % 2 ? maps.longer : maps.shorter, f.settings.c_str());
                saves->fetch_add(1);
            }
        }
        ASSERT_GT(pid, 0);
        // polls a count, then spins a random while, so that the kill lands
        // anywhere in a later save
        while (saves->load() < target)
            sched_yield();
        for (long spin = long(random() % 20000); spin > 0; --spin)
            (void)saves->load();
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        TouchMapData m;
        ++c.loads;
        if (!load_touch_map_from(f.map.c_str(), &m) || !maps.whole(m))
            ++not_whole_loads;
    }
    munmap(saves, sizeof(std::atomic<long>));
    printf("%ld kills during saves, %ld loads not of one whole map\n", c.loads, not_whole_loads);
    EXPECT_EQ(not_whole_loads, 0);
}

}  // namespace
