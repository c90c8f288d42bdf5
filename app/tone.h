// The touch tone as sound: a short sine through ALSA's default PCM device,
// which on a desktop with a sound server reaches that server. The samples
// are made by a plain function; a small thread of its own plays them, so
// the caller never waits for the device.
#pragma once

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The form of every tone: 48 kHz, mono, signed 16 bit.
inline constexpr unsigned tone_rate = 48000;
// Peak of the sine as a share of full scale (about -10 dBFS): clearly heard,
// not loud.
inline constexpr double tone_level = 0.3;
// Rise and fall at each end, so that the tone starts and stops without a
// click.
inline constexpr int tone_fade_ms = 5;

// A tone of frequency_hz for duration_ms at rate: duration_ms * rate / 1000
// samples of a sine with peak tone_level of full scale, rising from silence
// over the first tone_fade_ms and falling to silence over the last (each at
// most half the tone). Empty for a duration of 0 or less, or a frequency
// that is not above 0 and below rate / 2.
std::vector<int16_t> tone_samples(double frequency_hz, int32_t duration_ms, unsigned rate = tone_rate);

// Sound_Tone and Sound_Duration as played: the pitch brought into 20 to
// 20000 Hz and the duration into 0 to 32767 ms (the longest bell the X
// server rings), so that a hand-edited file never asks for a tone that
// cannot be heard or never ends.
double tone_frequency(int32_t tone);
int32_t tone_duration(int32_t duration);

// Plays tones on one PCM device, opened once for the player's life. A new
// tone cuts off one that is still sounding, as a new bell does.
class TonePlayer {
public:
    // Opens device ("default": whatever the user's ALSA setup names) for
    // playback. Without it, ready() is false and play() does nothing.
    explicit TonePlayer(const char* device = "default");
    // Ends the tone that sounds, closes the device.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // The device is open and has not failed.
    bool ready() const;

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
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false;
    bool pending_ = false;
    bool quit_ = false;
    Request next_{};
    std::thread thread_;
};
