// The touch tone as sound: a short sine (tone.h) through ALSA's default PCM
// device, which on a desktop with a sound server reaches that server. A
// small thread of its own plays it, so the caller never waits for the
// device.
#pragma once

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Plays tones on one PCM device, opened once for the player's life. A new
// tone cuts off one that is still sounding, as a new bell does.
class TonePlayer {
public:
    // Opens device ("default": whatever the user's ALSA setup names) for
    // playback. Without it, play() does nothing.
    explicit TonePlayer(const char* device = "default");
    // Ends the tone that sounds, closes the device.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Hands the tone (Sound_Tone, Sound_Duration as in the settings file)
    // to the player's thread and returns at once. False when there is no
    // working device: the caller rings the keyboard bell instead.
    bool play(int32_t tone, int32_t duration);

private:
    struct Request {
        int32_t tone, duration;
    };
    void run();
    bool sound(const Request& r);
    bool superseded();

    snd_pcm_t* pcm_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false;
    bool pending_ = false;
    bool quit_ = false;
    Request next_{};
    std::thread thread_;
};
