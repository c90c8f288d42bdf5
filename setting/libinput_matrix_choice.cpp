// The choice of the libinput matrix at Apply, over plain data.
#include "libinput_matrix_choice.h"

namespace {

ScreenArea area_of(const StoredMapping& s, const LibinputScreen& screen)
{
    return touch_area(screen.monitors, s.map.Monitor, screen.width, screen.height);
}

// matrix_at_apply passes before and after with the same screen, so its two results can differ
// through the stored data alone.
std::optional<CalibrationMatrix> matrix_of(const StoredMapping& s, const LibinputScreen& screen)
{
    return calibration_matrix(s.settings, s.map, screen.x, screen.y, area_of(s, screen), screen.width, screen.height);
}

MatrixAtApply set(const CalibrationMatrix& m)
{
    return {MatrixAtApply::set, m};
}

}  // namespace

MatrixAtApply matrix_at_apply(bool calibrated, const StoredMapping& before, const StoredMapping& after,
                              const LibinputScreen& screen)
{
    const auto now = matrix_of(after, screen);
    if (calibrated)
        return now ? set(*now) : MatrixAtApply{MatrixAtApply::no_matrix, {}};
    const auto was = matrix_of(before, screen);
    // The device must still carry the old stored matrix: one that came from elsewhere is not
    // replaced by the stored calibration, but may be moved below.
    if (now && was && !same_matrix(*now, *was) && screen.current && same_matrix(*screen.current, *was))
        return set(*now);
    const ScreenArea from = area_of(before, screen), to = area_of(after, screen);
    // With equal areas, an unknown current matrix or nothing from move_matrix, control falls
    // through to the default kind, leave.
    if (!(from == to) && screen.current)
        if (auto moved = move_matrix(*screen.current, from, to, screen.width, screen.height))
            return set(*moved);
    return {};
}
