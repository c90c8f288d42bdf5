// The touch tone as samples: a short sine with soft ends, and the settings
// as they are played. Plain functions over plain data; the player that
// sends them to a sound device is tone_player.h.
#pragma once

#include <cstdint>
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
