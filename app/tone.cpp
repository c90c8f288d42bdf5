/*
 * Builds a tone in one pass, as a sine times a gain that depends on the distance to the nearer
 * end; the clamps prepare raw settings for it.
 */
#include "tone.h"

#include <algorithm>
#include <cmath>

std::vector<int16_t> tone_samples(double frequency_hz, int32_t duration_ms, unsigned rate)
{
    // Written as a negation so that NaN is rejected too.
    if (duration_ms <= 0 || rate == 0 || !(frequency_hz > 0) || frequency_hz >= rate / 2.0)
        return {};
    // Widened first: 100000 ms at 48000 would overflow 32 bits.
    const size_t n = static_cast<size_t>(static_cast<int64_t>(duration_ms) * rate / 1000);
    // At 48000 this is 240 samples, but 96 for a 4 ms tone of 192.
    const size_t fade = std::min(static_cast<size_t>(tone_fade_ms) * rate / 1000, n / 2);
    const double peak = tone_level * 32767;
    const double step = 2 * M_PI * frequency_hz / rate;
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        size_t edge = std::min(i, n - 1 - i);
        // raised cosine: silent at the very ends, full after the fade
        double gain = edge < fade ? 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(edge) / fade) : 1.0;
        s[i] = static_cast<int16_t>(std::lround(peak * gain * std::sin(step * static_cast<double>(i))));
    }
    return s;
}

double tone_frequency(int32_t tone)
{
    return std::clamp<int32_t>(tone, 20, 20000);
}

int32_t tone_duration(int32_t duration)
{
    return std::clamp<int32_t>(duration, 0, 32767);
}
