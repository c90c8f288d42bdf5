// The settings record, its defaults, where its calibration limits lie on
// the screen, and the two fixed paths: plain data, shared by the text
// layers and every pure module.
#pragma once

#include <cstdint>

// The settings record: twenty signed 32-bit integers in the order of the
// settings file.
struct ConfigData {
    int32_t MaximumX;
    int32_t MinimumX;
    int32_t MaximumY;
    int32_t MinimumY;
    int32_t Xaxis;
    int32_t Yaxis;
    int32_t Calibration_Mode;
    int32_t Button_Emulation;
    int32_t DoubleClick_Area;
    int32_t DoubleClick_Speed;
    int32_t Sound_Tone;
    int32_t Sound_Duration;
    int32_t Sound;
    int32_t Hide_Pointer;
    int32_t Right_Button;
    int32_t x;
    int32_t y;
    int32_t Right_Button_Once;
    int32_t down_up;
    int32_t button;
};

inline constexpr int CONFIG_FIELD_COUNT = 20;
static_assert(sizeof(ConfigData) == CONFIG_FIELD_COUNT * sizeof(int32_t));

// The compiled-in defaults, the initial value of every MainConfigData.
inline constexpr ConfigData DefaultConfigData = {
    830, 240, 860, 215, 1, 0, 0, 0, 30, 300, 1000, 1000, 0, 0, 0, 0, 0, 0, 0, 0,
};

// How far in from the screen's edges, in pixels, the calibration's targets
// lie: MinimumX..MaximumX and MinimumY..MaximumY are the raw readings there,
// so the calibration places its targets and the driver maps by this one value.
inline constexpr int CALIBRATION_INSET = 100;

// The touch screen's serial port: device path and line speed, each at most
// 19 characters and zero-terminated.
struct PortConfigData {
    char Port[20];
    char Baud[20];
};

inline constexpr const char* SETTING_FILE = "/etc/velmorax.conf";
inline constexpr const char* XCONFIG_FILE = "/etc/X11/XF86Config-4";
