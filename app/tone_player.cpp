#include "tone_player.h"

#include "clock.h"
#include "tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// alsa-lib prints its reasons on standard error (no card, an unknown PCM);
// a missing device is an expected case here and is answered with the bell.
void quiet(const char*, int, const char*, int, const char*, ...) {}

// A write of 10 ms of sound returns within the 100 ms buffer on any working
// device; one that takes this long is stuck, and the bell rings meanwhile.
const int64_t stuck_write_us = 1000000;

// How long the owner's end waits for the thread to let go of the device.
const auto close_wait = std::chrono::milliseconds(500);

struct Request {
    int32_t tone, duration;
};

// The device for playback, or null. Any step here may block for ever (the
// open of a file plugin's FIFO without a reader, in set_params): only the
// player's thread calls it.
snd_pcm_t* open_device(const char* device)
{
    snd_pcm_t* pcm = nullptr;
    // not blocking in the open: a device that another program holds
    // exclusively answers at once
    if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    // The player's thread may wait for the device; 100 ms of buffer keeps a
    // cut-off tone short.
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, tone_rate, 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

}  // namespace

struct TonePlayer::State {
    std::mutex mutex;
    std::condition_variable wake;     // to the thread: a tone, or quit
    std::condition_variable changed;  // to the owner: opened, failed, finished
    enum class Device { opening, ready, failed } device = Device::opening;
    bool pending = false;
    bool quit = false;
    bool finished = false;
    Request next{};
    // While the thread is in a call that waits for the device: from when
    // on it counts as stuck; 0 otherwise.
    int64_t stuck_after_us = 0;

    // True when a newer tone or the end is waiting (the tone under way stops).
    bool superseded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pending || quit;
    }

    // Marks a call that waits for the device, around it.
    void waiting(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        stuck_after_us = on ? monotonic_us() + stuck_write_us : 0;
    }

    // The samples of the last tone: the same touch tone, again and again.
    Request made{0, 0};
    std::vector<int16_t> samples;

    // Plays r on pcm; false when the device has failed.
    bool sound(snd_pcm_t* pcm, const Request& r)
    {
        if (r.tone != made.tone || r.duration != made.duration || samples.empty()) {
            samples = tone_samples(tone_frequency(r.tone), tone_duration(r.duration));
            made = r;
        }
        const std::vector<int16_t>& s = samples;
        if (s.empty())
            return true;
        // a tone still sounding stops here; a device made ready after the
        // last tone takes the samples at once
        if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED) {
            snd_pcm_drop(pcm);
            if (snd_pcm_prepare(pcm) < 0)
                return false;
        }
        // 10 ms at a time, so that a newer tone takes over within that time
        const size_t chunk = tone_rate / 100;
        size_t done = 0;
        while (done < s.size()) {
            if (superseded())
                return true;
            // a suspended device's recovery waits for its resume too
            waiting(true);
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, s.data() + done, std::min(chunk, s.size() - done));
            const int recovered = n < 0 ? snd_pcm_recover(pcm, static_cast<int>(n), 1) : 0;
            waiting(false);
            if (recovered < 0)
                return false;
            if (n > 0)
                done += static_cast<size_t>(n);
        }
        // Let it sound out, unless a newer tone comes first; then end it
        // cleanly rather than running the device dry.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0)
            delay = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(delay) * 1000000 / tone_rate),
                              [this] { return pending || quit; }))
                return true;
        }
        waiting(true);
        snd_pcm_drain(pcm);
        waiting(false);
        // ready for the next tone, off its way to the device
        if (snd_pcm_prepare(pcm) < 0)
            return false;
        return true;
    }
};

TonePlayer::TonePlayer(const char* device, int open_wait_ms) : state_(std::make_shared<State>())
{
    snd_lib_error_set_handler(quiet);
    // Detached: the owner never joins a thread that a device may hold. It
    // shares the state, and the owner waits on that instead.
    std::thread(run, state_, std::string(device ? device : "default")).detach();
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::milliseconds(open_wait_ms),
                             [this] { return state_->device != State::Device::opening; });
}

TonePlayer::~TonePlayer()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->quit = true;
    state_->wake.notify_all();
    state_->changed.wait_for(lock, close_wait, [this] { return state_->finished; });
}

bool TonePlayer::play(int32_t tone, int32_t duration)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->device != State::Device::ready)
            return false;
        // a device that hangs is given the next tones once it comes back
        if (state_->stuck_after_us != 0 && monotonic_us() >= state_->stuck_after_us)
            return false;
        // one waiting tone at most: the newest touch is the one to hear
        state_->next = {tone, duration};
        state_->pending = true;
    }
    state_->wake.notify_one();
    return true;
}

void TonePlayer::run(std::shared_ptr<State> s, std::string device)
{
    snd_pcm_t* pcm = open_device(device.c_str());
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->device = pcm ? State::Device::ready : State::Device::failed;
    }
    s->changed.notify_all();
    while (pcm) {
        Request r;
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            s->wake.wait(lock, [&] { return s->pending || s->quit; });
            if (s->quit)
                break;
            r = s->next;
            s->pending = false;
        }
        if (!s->sound(pcm, r)) {
            // the device has gone: from now on the caller rings the bell
            std::lock_guard<std::mutex> lock(s->mutex);
            s->device = State::Device::failed;
            break;
        }
    }
    if (pcm)
        snd_pcm_close(pcm);
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->finished = true;
    }
    s->changed.notify_all();
}
