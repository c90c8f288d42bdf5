#include "tone_player.h"

#include "tone.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// alsa-lib prints its reasons on standard error (no card, an unknown PCM);
// a missing device is an expected case here and is answered with the bell.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

TonePlayer::TonePlayer(const char* device)
{
    snd_lib_error_set_handler(quiet);
    // not blocking in the open: a device that another program holds
    // exclusively answers at once instead of stalling the monitor
    if (snd_pcm_open(&pcm_, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return;
    }
    // The player's thread may wait for the device; 100 ms of buffer keeps a
    // cut-off tone short.
    if (snd_pcm_nonblock(pcm_, 0) < 0 ||
        snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, tone_rate, 1, 100000) < 0) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return;
    }
    ready_ = true;
    thread_ = std::thread([this] { run(); });
}

TonePlayer::~TonePlayer()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    if (pcm_)
        snd_pcm_close(pcm_);
}

bool TonePlayer::play(int32_t tone, int32_t duration)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_)
            return false;
        // one waiting tone at most: the newest touch is the one to hear
        next_ = {tone, duration};
        pending_ = true;
    }
    wake_.notify_one();
    return true;
}

bool TonePlayer::superseded()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ || quit_;
}

void TonePlayer::run()
{
    for (;;) {
        Request r;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_)
                return;
            r = next_;
            pending_ = false;
        }
        if (!sound(r)) {
            // the device has gone: from now on the caller rings the bell
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = false;
        }
    }
}

bool TonePlayer::sound(const Request& r)
{
    std::vector<int16_t> s = tone_samples(tone_frequency(r.tone), tone_duration(r.duration));
    if (s.empty())
        return true;
    snd_pcm_drop(pcm_);  // a tone still sounding stops here
    if (snd_pcm_prepare(pcm_) < 0)
        return false;
    // 10 ms at a time, so that a newer tone takes over within that time
    const size_t chunk = tone_rate / 100;
    size_t done = 0;
    while (done < s.size()) {
        if (superseded())
            return true;
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, s.data() + done, std::min(chunk, s.size() - done));
        if (n < 0) {
            if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                return false;
            continue;
        }
        done += static_cast<size_t>(n);
    }
    // Let it sound out, unless a newer tone comes first; then end it
    // cleanly rather than running the device dry.
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0)
        delay = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(delay) * 1000000 / tone_rate),
                           [this] { return pending_ || quit_; }))
            return true;
    }
    snd_pcm_drain(pcm_);
    return true;
}
