// The touch monitor of vlx_app: follows the live touch state in the settings
// file, rings the touch tone, replays double taps and hides the pointer over
// every window while Hide_Pointer is 1.
#pragma once

#include "configure.h"
#include "monitor_logic.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

class TonePlayer;

struct MonitorOptions {
    const char* settings_path = SETTING_FILE;
    // No watch: the poll of the file's status, as where nothing can be
    // watched.
    bool poll_only = false;
    // The PCM device of the touch tone (TonePlayer).
    const char* sound_device = "default";
};

// One monitor: its own X connection and default screen, its touch history,
// its sound device and the pointer it may hold hidden. Made on any thread;
// run() then runs on a thread of its own, the only one to use the
// connection. Several may run side by side (the benchmark does).
class TouchMonitor {
public:
    // Opens the monitor's connection to the display the environment names;
    // connected() says whether that worked. The settings file and the sound
    // device are opened by run().
    explicit TouchMonitor(const MonitorOptions& opts = {});
    // Closes the connection. run() must have returned (or never run).
    ~TouchMonitor();
    TouchMonitor(const TouchMonitor&) = delete;
    TouchMonitor& operator=(const TouchMonitor&) = delete;

    // False when the display could not be opened: run() returns at once,
    // and the caller ends the program.
    bool connected() const { return display_ != nullptr; }

    // The loop on opts.settings_path, until stop(). Each cycle reloads the
    // whole record into MainConfigData and runs the change test; the state
    // read first (or, where the file cannot be read, the record as
    // MainConfigData held it) is where the touch history starts, no sample
    // and no tone (start_history). Between cycles it sleeps until the file
    // or its directory changes, so each touch state wakes it once and an
    // idle monitor never wakes; where nothing can be watched (no inotify
    // instance left, said once on standard error) it checks the file's
    // status every 50 ms (FileWatch). The file stays open between cycles
    // and is opened again when the watch sees its name replaced, and at
    // each change the poll finds. The sound device for the touch tone is opened once, at the start
    // (waited for at most half a second: TonePlayer). Returns once stop() is
    // called, with a pointer it hid shown again and the sound device let go.
    void run();

    // Asks run() to return, at once if it sleeps; from any thread, also
    // before run() has begun.
    void stop();

    // True once run() has read its first state, from which on every change
    // of the touch state is a sample.
    bool started() const { return started_.load(std::memory_order_acquire); }

private:
    // Sounds the touch tone with this pitch (Hz) and duration (ms) through
    // the sound device, without waiting for it to play; where there is
    // none, SoundTone.
    void Sound(int32_t tone, int32_t duration);
    // The touch tone on the keyboard bell of the monitor's display, as
    // ring_touch_tone. It takes the record just read, not MainConfigData:
    // a tone must not mix the pitch of one load with the duration of
    // another, nor one monitor's settings with another's.
    void SoundTone(int32_t tone, int32_t duration);
    void follow_hide_pointer(const ConfigData& record);

    MonitorOptions opts_;
    Display* display_ = nullptr;
    int screen_number_ = 0;
    bool can_hide_pointer_ = false;
    bool pointer_hidden_ = false;
    TonePlayer* tone_player_ = nullptr;  // while run() runs; none: the bell
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> started_{false};
    int stop_fd_ = -1;  // readable once stop() is called
};

// Thread start routine of vlx_app: runs the TouchMonitor that monitor
// points at until its stop() is called, then returns null.
void* main_thread(void* monitor);

// A copy of MainConfigData taken without racing the monitor thread.
ConfigData main_config_snapshot();

// ---- pieces shared with the benchmark ------------------------------------

// Bell percent 100 with pitch and duration brought into the range the X
// server takes (-1, its default, to 32767), ring at 100, sync.
void ring_touch_tone(Display* dpy, int32_t tone, int32_t duration);

// Motion, press, motion, release, motion, press, motion, release of button
// at (x, y) on screen, no delays, then one sync.
void replay_double_click(Display* dpy, int screen, int32_t x, int32_t y, int32_t button);
