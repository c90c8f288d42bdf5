// The touch monitor of vlx_app.
#pragma once

#include "configure.h"
#include "monitor_logic.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

// Thread start routine: follows the live touch state in the settings file,
// rings the touch tone, replays double taps and hides the pointer over
// every window while Hide_Pointer is 1. arg is a MonitorStop* or null: with
// a stop it returns once that is requested (the pointer shown again, the
// display closed), without one it never returns. Ends the process with
// status 1 when the X display cannot be opened.
void* main_thread(void* arg);

// A copy of MainConfigData taken without racing the monitor thread.
ConfigData main_config_snapshot();

// Sounds the touch tone with this pitch (Hz) and duration (ms) through the
// sound device the monitor opened, without waiting for it to play. Where
// there is none it rings the keyboard bell of the monitor's display
// instead, with values the X server would reject brought into its range:
// -1 (the server's default) to 32767. Monitor thread only.
void Sound(int32_t tone, int32_t duration);

// Sound with Sound_Tone and Sound_Duration of MainConfigData. Monitor
// thread only. The loop itself calls Sound with the record it has just
// read; this stays for callers that hold no record of their own.
void SoundTone();

// ---- pieces shared with the benchmark ------------------------------------

// Keeps X errors on dpy away from the process-wide handler (whose default
// ends the process): they are dropped. Xlib offers this only for errors
// read while waiting for a reply, so every request batch on dpy ends with
// XSync.
void ignore_x_errors(Display* dpy);

// Bell percent 100 with pitch and duration, ring at 100, sync.
void ring_touch_tone(Display* dpy, int32_t tone, int32_t duration);

// Motion, press, motion, release, motion, press, motion, release of button
// at (x, y) on screen, no delays, then one sync.
void replay_double_click(Display* dpy, int screen, int32_t x, int32_t y, int32_t button);

// Loads the settings file at path into *data like load_setting_from. When
// that changes *data, it reads again until two reads in a row agree (a few
// tries at most): a read that overlapped a rewrite in place by a writer
// outside the library's lock (the touch driver) can mix old and new bytes
// into a number that neither version holds. This makes such a read rare,
// it cannot rule it out; the change event at the end of that write brings
// the right record in the next cycle. True if the file could be read.
// The loop does the same on a file it keeps open (SettingsFileReader).
bool load_setting_confirmed(const char* path, ConfigData* data);

// ---- the loop with its settings path, for tests and the benchmark --------

struct MonitorOptions {
    const char* settings_path = SETTING_FILE;
    // Longest sleep between cycles while the file is watched.
    int safety_wait_ms = 1000;
    // The plain 100 microsecond poll, as where nothing can be watched.
    bool poll_only = false;
};

// Asks a running monitor loop to return; usable from any thread.
class MonitorStop {
public:
    MonitorStop();
    ~MonitorStop();
    MonitorStop(const MonitorStop&) = delete;
    MonitorStop& operator=(const MonitorStop&) = delete;
    void request();
    bool requested() const { return flag_.load(std::memory_order_acquire); }
    int fd() const { return fd_; }

private:
    std::atomic<bool> flag_{false};
    int fd_ = -1;
};

// The monitor loop on opts.settings_path. Each cycle reloads the whole
// record and runs the change test. Between cycles it sleeps until the file
// or its directory changes (at most safety_wait_ms), so each touch state
// wakes it once; where nothing can be watched it polls every 100 us. The
// file stays open between cycles and is opened again when the watch sees
// its name replaced, after each safety wait, and in every cycle of the
// poll. It opens the sound device for the touch tone once, at its start.
// Without stop it never returns; with one it returns (showing a pointer it
// hid, closing its display and the sound device) once stop->request() is
// called.
void run_monitor(const MonitorOptions& opts, MonitorStop* stop = nullptr);
