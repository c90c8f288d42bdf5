/*
 * Turns a screen point into the raw reading of an imperfect panel, and fills in that panel's
 * settings from words. With noise on, each reading advances the model's random generator, so a
 * seed repeats its readings only for the same sequence of calls.
 */
#include "panel_model.h"

#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::pair<int32_t, int32_t> PanelModel::read(double px, double py, int32_t max)
{
    const double r = rotate_deg * M_PI / 180, k = std::tan(skew_deg * M_PI / 180);
    // Skew shifts x in proportion to y: at 10 degrees k is about 0.176, so py = 1000 moves x by
    // 176.
    const double qx = px + k * py, qy = py;
    const double x = std::cos(r) * qx - std::sin(r) * qy, y = std::sin(r) * qx + std::cos(r) * qy;
    std::uniform_int_distribution<int> off(-noise, noise);
    auto raw = [&](double v) {
        const double noisy = std::lround(v) + (noise > 0 ? off(random) : 0);
        // Clamped while still a double, so a far-off point cannot overflow the cast; it reads as 0
        // or max.
        return static_cast<int32_t>(std::clamp(noisy, 0.0, static_cast<double>(max)));
    };
    // one after the other: the noise of X is drawn first
    const int32_t rx = raw(sx * x + ox);
    return {rx, raw(sy * y + oy)};
}

double panel_number(const std::string& s)
{
    const auto v = parse_number(s);
    if (!v)
        throw std::runtime_error("bad number '" + s + "'");
    return *v;
}

size_t read_panel_parts(const std::vector<std::string>& w, size_t i, PanelModel* model)
{
    // Work on a copy, so a throw midway leaves *model untouched.
    PanelModel p = *model;
    while (i < w.size()) {
        // Counts from the part's name at i, so i may advance only after the values are read.
        auto value = [&](size_t k) {
            if (i + k >= w.size())
                throw std::runtime_error("panel " + w[i] + " needs a value");
            return panel_number(w[i + k]);
        };
        const std::string& part = w[i];
        if (part == "rotate") {
            p.rotate_deg = value(1), i += 2;
        } else if (part == "skew") {
            p.skew_deg = value(1), i += 2;
            if (std::abs(p.skew_deg) >= 45)
                throw std::runtime_error("panel skew must be below 45 degrees");
        } else if (part == "scale") {
            p.sx = value(1), p.sy = value(2), i += 3;
        } else if (part == "offset") {
            p.ox = value(1), p.oy = value(2), i += 3;
        } else if (part == "noise") {
            const double n = value(1);
            // Negative noise would give read() a distribution with its bounds reversed.
            if (n < 0 || n > 1000 || n != std::floor(n))
                throw std::runtime_error("panel noise must be a whole number of raw units, 0 to 1000");
            p.noise = static_cast<int>(n), i += 2;
        } else if (part == "seed") {
            p.random.seed(static_cast<unsigned>(value(1))), i += 2;
        } else {
            break;
        }
    }
    *model = p;
    return i;
}
