// The touch tone as sound: a short sine (tone.h) through ALSA's default PCM
// device, which on a desktop with a sound server reaches that server. A
// small thread of its own opens the device and plays, so that neither its
// owner nor the owner's end ever waits for a device that blocks (a card
// that another program holds, a sound server that hangs).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Plays tones on one PCM device, opened once for the player's life. A new
// tone cuts off one that is still sounding, as a new bell does.
class TonePlayer {
public:
    // Starts opening device ("default": whatever the user's ALSA setup
    // names) for playback on the player's thread, and waits for that at
    // most open_wait_ms. An open that takes longer goes on in the
    // background: until it is done, play() is false.
    explicit TonePlayer(const char* device = "default", int open_wait_ms = 500);
    // Ends the tone that sounds and closes the device, waiting for that at
    // most about half a second: a thread still held by the device then is
    // left to it, to close the device if it ever comes back, and ends with
    // the process.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Hands the tone (Sound_Tone, Sound_Duration as in the settings file)
    // to the player's thread and returns at once. False when there is no
    // working device: not open (yet), failed, or stuck for a second in one
    // write; the caller rings the keyboard bell instead.
    bool play(int32_t tone, int32_t duration);

private:
    // What the player's thread shares with its owner; the thread holds it
    // too, so that a thread left behind never outlives what it uses.
    struct State;
    static void run(std::shared_ptr<State> s, std::string device);

    std::shared_ptr<State> state_;
};
