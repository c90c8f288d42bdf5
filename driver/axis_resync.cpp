#include "axis_resync.h"

namespace {

void add(std::vector<input_event>& out, uint16_t type, uint16_t code, int32_t value)
{
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    out.push_back(e);
}

// The value, by way of another that the fuzz filter does not merge with
// it (it smooths changes below twice the fuzz), inside the axis's range
// where it has room.
void add_axis(std::vector<input_event>& out, uint16_t code, const AxisNow& a)
{
    const int64_t step = 2 * static_cast<int64_t>(a.fuzz > 0 ? a.fuzz : 0) + 1;
    const int64_t up = a.value + step, down = a.value - step;
    const int64_t detour = up <= a.maximum || down < a.minimum ? up : down;
    add(out, EV_ABS, code, static_cast<int32_t>(detour));
    add(out, EV_ABS, code, a.value);
}

}  // namespace

std::vector<input_event> resync_events(const DeviceAxesNow& now)
{
    std::vector<input_event> out;
    const int n = static_cast<int>(now.slot_x.size() < now.slot_y.size() ? now.slot_x.size() : now.slot_y.size());
    const int current = now.slot >= 0 && now.slot < n ? now.slot : 0;
    for (int i = 1; i <= n; ++i) {
        const int s = (current + i) % n;
        add(out, EV_ABS, ABS_MT_SLOT, s);
        add_axis(out, ABS_MT_POSITION_X, now.slot_x[s]);
        add_axis(out, ABS_MT_POSITION_Y, now.slot_y[s]);
    }
    add_axis(out, ABS_X, now.x);
    add_axis(out, ABS_Y, now.y);
    add(out, EV_SYN, SYN_REPORT, 0);
    return out;
}
