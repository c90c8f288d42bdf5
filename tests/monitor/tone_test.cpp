// The touch tone as sound: the samples as a plain function, then the
// monitor playing a tap's tone through ALSA's default device, sent by a
// test .asoundrc to a raw file and measured with sox; the keyboard bell
// when the default device names nothing that exists, and when it blocks
// (a FIFO as its file: no reader, or one that never reads), which never
// holds the monitor nor its end.
#include "testsupport.h"

#include "tone.h"
#include "x_observers.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

using namespace vlxtest;

namespace {

const double peak = tone_level * 32767;

int max_abs(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int m = 0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        m = std::max(m, std::abs(int(s[i])));
    return m;
}

TEST(ToneSamples, LengthFadeAndPeak)
{
    const size_t fade = tone_fade_ms * tone_rate / 1000;
    struct {
        double hz;
        int32_t ms;
        size_t frames;
    } rows[] = {
        {440, 150, 7200}, {1000, 100, 4800}, {2000, 350, 16800}, {100, 1000, 48000}, {20000, 20, 960},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.hz) + " Hz, " + std::to_string(r.ms) + " ms");
        auto s = tone_samples(r.hz, r.ms);
        ASSERT_EQ(s.size(), r.frames);
        // silent at both ends, so it neither starts nor stops with a click
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        // rising over the fade: quiet in its first tenth, full after it
        EXPECT_LT(max_abs(s, 0, fade / 10), peak * 0.03);
        EXPECT_LT(max_abs(s, s.size() - fade / 10, s.size()), peak * 0.03);
        // the full level in the middle, and never above it
        EXPECT_NEAR(max_abs(s, fade, s.size() - fade), peak, peak * 0.02);
        EXPECT_LE(max_abs(s, 0, s.size()), std::lround(peak));
    }
}

TEST(ToneSamples, ShortTonesFadeOverHalfEach)
{
    // 4 ms: shorter than two fades; the rise and the fall meet in the middle
    auto s = tone_samples(1000, 4);
    ASSERT_EQ(s.size(), 192u);
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
    EXPECT_GT(max_abs(s, 0, s.size()), peak * 0.5);
    EXPECT_LE(max_abs(s, 0, s.size()), std::lround(peak));
}

TEST(ToneSamples, NothingForWhatCannotSound)
{
    for (auto [hz, ms] : {std::pair{440.0, 0}, {440.0, -5}, {0.0, 100}, {-440.0, 100}, {24000.0, 100}, {NAN, 100}})
        EXPECT_TRUE(tone_samples(hz, ms).empty()) << hz << " Hz " << ms << " ms";
}

TEST(ToneSamples, HandEditedSettingsBroughtIntoRange)
{
    EXPECT_EQ(tone_frequency(440), 440);
    EXPECT_EQ(tone_frequency(-1), 20);
    EXPECT_EQ(tone_frequency(INT32_MIN), 20);
    EXPECT_EQ(tone_frequency(70000), 20000);
    EXPECT_EQ(tone_duration(150), 150);
    EXPECT_EQ(tone_duration(-1), 0);
    EXPECT_EQ(tone_duration(INT32_MAX), 32767);
}

// A HOME of the test's own whose .asoundrc says what "default" is. ALSA
// reads its configuration once per process: it is dropped here so that the
// next open reads this one.
class AlsaHome {
public:
    explicit AlsaHome(const std::string& asoundrc)
    {
        const char* h = getenv("HOME");
        old_ = h ? h : "";
        had_ = h != nullptr;
        write_file(dir_ / ".asoundrc", asoundrc);
        setenv("HOME", dir_.path().c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaHome()
    {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
        snd_config_update_free_global();
    }
    std::string path(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    std::string old_;
    bool had_ = false;
};

// An .asoundrc whose default device writes raw samples to file.
std::string file_device(const std::string& file)
{
    return "pcm.!default {\n  type file\n  slave.pcm null\n  file \"" + file + "\"\n  format raw\n}\n";
}

off_t file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Bytes [from, to) of a file, into another.
void copy_part(const std::string& from_path, off_t from, off_t to, const std::string& out_path)
{
    std::ifstream in(from_path, std::ios::binary);
    in.seekg(from);
    std::string data(static_cast<size_t>(to - from), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    std::ofstream(out_path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct Measured {
    double seconds = 0;
    double hz = 0;
};

// sox's view of a raw recording of the tone, with the silence at either
// end taken off (the fade starts and ends in it).
std::optional<Measured> measure(const std::string& raw)
{
    Process sox({"sox", "-t",     "raw",     "-r",      std::to_string(tone_rate),
                 "-e",  "signed", "-b",      "16",      "-c",
                 "1",   raw,      "-n",      "silence", "1",
                 "1",   "0.1%",   "reverse", "silence", "1",
                 "1",   "0.1%",   "reverse", "stat"});
    if (sox.wait_exit(10000) != 0) {
        ADD_FAILURE() << "sox failed: " << sox.err();
        return std::nullopt;
    }
    std::string text = sox.err();
    std::smatch len, freq;
    if (!std::regex_search(text, len, std::regex(R"(Length \(seconds\):\s+([0-9.]+))")) ||
        !std::regex_search(text, freq, std::regex(R"(Rough\s+frequency:\s+([0-9]+))"))) {
        ADD_FAILURE() << "sox said: " << text;
        return std::nullopt;
    }
    return Measured{std::stod(len[1]), std::stod(freq[1])};
}

TEST(ToneX, PlayedThroughTheDefaultDeviceWithItsPitchAndLength)
{
    if (!file_exists("/usr/bin/sox"))
        GTEST_SKIP() << "no sox to measure the tone";
    TempDir out;
    const std::string raw = out / "tone.raw";
    AlsaHome home(file_device(raw));
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    TempDir dir;
    std::string path = dir / "velmorax.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), sound_settings()));
    MonitorThread monitor(path);
    ASSERT_TRUE(settled(path));

    struct {
        int32_t tone, duration;
    } rows[] = {{440, 150}, {1000, 100}, {1500, 300}, {2000, 250}, {100, 350}};
    int x = 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.tone) + " Hz, " + std::to_string(r.duration) + " ms");
        const off_t start = file_size(raw);
        ASSERT_TRUE(touchsim(path, {"set", "Sound_Tone", std::to_string(r.tone), "set", "Sound_Duration",
                                    std::to_string(r.duration), "tap", std::to_string(x += 40), "200"}));
        // the whole tone is in the file once it has played out
        const off_t want = start + off_t(r.duration) * tone_rate / 1000 * 2;
        off_t seen = -1;
        ASSERT_TRUE(wait_until([&] {
            off_t now = file_size(raw);
            bool still = now == seen;
            seen = now;
            return now >= want && still;
        })) << "recorded "
            << file_size(raw) - start << " bytes";
        copy_part(raw, start, seen, out / "part.raw");
        auto m = measure(out / "part.raw");
        ASSERT_TRUE(m);
        RecordProperty("measured_" + std::to_string(r.tone) + "_" + std::to_string(r.duration),
                       std::to_string(m->hz) + " Hz, " + std::to_string(m->seconds * 1000) + " ms");
        EXPECT_NEAR(m->hz, r.tone, r.tone * 0.02);
        EXPECT_NEAR(m->seconds * 1000, r.duration, 10);
    }
    // the sound took the bell's place
    EXPECT_FALSE(bells.next(300)) << "a bell rang as well";
}

TEST(ToneX, BellWhereTheDefaultDeviceDoesNotExist)
{
    const char* configs[] = {
        "pcm.!default \"no_such_device\"\n",
        "pcm.!default {\n  type hw\n  card 99\n}\n",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        AlsaHome home(config);
        BellWatcher bells;
        ASSERT_TRUE(bells.ok());
        TempDir dir;
        std::string path = dir / "velmorax.conf";
        ASSERT_TRUE(save_setting_to(path.c_str(), sound_settings(660, 120)));
        MonitorThread monitor(path);
        ASSERT_TRUE(touchsim(path, {"tap", "300", "200"}));
        auto bell = bells.next();
        ASSERT_TRUE(bell) << "no bell";
        EXPECT_EQ(bell->pitch, 660);
        EXPECT_EQ(bell->duration, 120);
    }
}

// Reads the FIFO at path (through fd, a read end already open, or one
// opened here) until its writer has come and gone, at most timeout_ms. True
// if it went: the device that wrote it is closed.
bool drain_until_writer_gone(const std::string& path, int fd, int timeout_ms)
{
    const bool own = fd < 0;
    if (own)
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool gone = false;
    const bool in_time = wait_until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[65536];
                ssize_t n = read(fd, buf, sizeof buf);
                // a FIFO reports the hang-up only once a writer has been
                gone = n == 0 && (p.revents & POLLHUP);
            }
            return gone;
        },
        timeout_ms);
    if (own)
        close(fd);
    return in_time;
}

// Ends the monitor, at most timeout_ms; true if it ended in that time. One
// that does not is let go by draining the FIFO, so the test can end.
bool stops_within(std::unique_ptr<MonitorThread> monitor, int timeout_ms, const std::string& fifo, int fifo_fd)
{
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        monitor.reset();
        done = true;
    });
    const bool in_time = wait_until([&] { return done.load(); }, timeout_ms);
    if (!in_time)
        drain_until_writer_gone(fifo, fifo_fd, 10000);
    stopper.join();
    return in_time;
}

TEST(ToneX, DeviceWhoseOpenNeverEndsGivesTheBellAndNeverHoldsTheMonitor)
{
    TempDir out;
    const std::string fifo = out / "tone.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // no reader: opening the file for the device waits for one
    AlsaHome home(file_device(fifo));
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    TempDir dir;
    std::string path = dir / "velmorax.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), sound_settings(662, 80)));
    auto monitor = std::make_unique<MonitorThread>(path);
    EXPECT_TRUE(touchsim(path, {"tap", "300", "200"}));
    auto bell = bells.next();
    EXPECT_TRUE(bell) << "no bell while the device does not open";
    if (bell) {
        EXPECT_EQ(bell->pitch, 662);
    }
    EXPECT_TRUE(stops_within(std::move(monitor), 3000, fifo, -1)) << "the monitor did not end";
    // the open left behind ends once a reader comes, and lets go of the device
    EXPECT_TRUE(drain_until_writer_gone(fifo, -1, 10000));
}

TEST(ToneX, DeviceWhoseWritesNeverEndGivesTheBellAndNeverHoldsTheMonitor)
{
    TempDir out;
    const std::string fifo = out / "tone.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // a reader that never reads: the device opens, and a tone longer than
    // the FIFO holds stops in the middle
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    AlsaHome home(file_device(fifo));
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    TempDir dir;
    std::string path = dir / "velmorax.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), sound_settings(663, 1000)));
    auto monitor = std::make_unique<MonitorThread>(path);
    EXPECT_TRUE(touchsim(path, {"tap", "300", "200"}));
    // the next taps ring the bell once the device is seen to hang
    std::optional<Bell> bell;
    int x = 300;
    wait_until(
        [&] {
            EXPECT_TRUE(touchsim(path, {"tap", std::to_string(x += 10), "200"}));
            bell = bells.next(200);
            return bell.has_value();
        },
        10000);
    EXPECT_TRUE(bell) << "no bell while the device hangs";
    if (bell) {
        EXPECT_EQ(bell->pitch, 663);
    }
    EXPECT_TRUE(stops_within(std::move(monitor), 3000, fifo, reader)) << "the monitor did not end";
    EXPECT_TRUE(drain_until_writer_gone(fifo, reader, 10000));
    close(reader);
}

}  // namespace
