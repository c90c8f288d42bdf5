#include "emulation.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

void FileUpdate::apply(ConfigData& d) const
{
    if (has_position) {
        const bool none = calibration_lift && d.Calibration_Mode != 1;
        d.x = none ? -1 : x;
        d.y = none ? -1 : y;
    }
    d.down_up = down_up;
    d.button = button;
    if (clear_right_once)
        d.Right_Button_Once = 0;
}

FileUpdate merged(const FileUpdate& earlier, const FileUpdate& later)
{
    FileUpdate m = later;
    if (!later.has_position) {
        m.has_position = earlier.has_position;
        m.x = earlier.x, m.y = earlier.y;
        m.calibration_lift = earlier.calibration_lift;
    }
    m.clear_right_once = earlier.clear_right_once || later.clear_right_once;
    return m;
}

Action write_action(const FileUpdate& u)
{
    return Action{Action::write, u};
}
Action motion_action(int32_t x, int32_t y)
{
    return Action{Action::motion, {}, x, y};
}
Action press_action(int32_t button)
{
    return Action{Action::press, {}, 0, 0, button};
}
Action release_action(int32_t button)
{
    return Action{Action::release, {}, 0, 0, button};
}

namespace {

std::optional<Pixel> position(const RawSample& s, const EmulationContext& ctx)
{
    if (const auto& li = ctx.libinput) {
        if (li->width <= 0 || li->height <= 0)
            return std::nullopt;
        const ScreenPoint p = libinput_point(li->matrix, li->x, li->y, s.x, s.y, li->width, li->height);
        return Pixel{p.x, p.y};
    }
    return map_touch(ctx.settings, ctx.map, s.x, s.y, {ctx.left, ctx.top, ctx.width, ctx.height});
}

bool near(const Pixel& a, const Pixel& b, int32_t area)
{
    return std::max(std::abs(int64_t(a.x) - b.x), std::abs(int64_t(a.y) - b.y)) <= area;
}

}  // namespace

std::vector<Action> Emulation::feed(const RawSample& s, const EmulationContext& ctx)
{
    if (s.touched)
        return down_ ? move(s, ctx) : begin(s, ctx);
    return down_ ? lift(true) : std::vector<Action>{};
}

std::vector<Action> Emulation::begin(const RawSample& s, const EmulationContext& ctx)
{
    std::vector<Action> out;
    down_ = true;
    const std::optional<Tap> before = std::exchange(last_tap_, std::nullopt);
    if (ctx.calibration_live) {
        // The calibration reads the raw reading from the file when it gets
        // a release at (0, 0); it ignores presses.
        kind_ = Kind::calibration;
        button_ = 1;
        right_once_ = false;
        at_ = {s.x, s.y};
        out.push_back(write_action({true, s.x, s.y, 1, 1, false}));
        out.push_back(motion_action(0, 0));
        out.push_back(press_action(1));
        out.push_back(release_action(1));
        return out;
    }
    mode_ = ctx.settings.Button_Emulation;
    // Only a touch that clicks uses the one-shot right button: one that
    // clicks nothing ("Not Use", or any other value) leaves it armed for
    // the next touch that does.
    const bool clicks = mode_ == CLICK_ON_TOUCH || mode_ == CLICK_ON_RELEASE;
    right_once_ = clicks && ctx.settings.Right_Button_Once == 1;
    button_ = right_once_ ? 3 : 1;
    auto px = position(s, ctx);
    if (!px) {
        // No position: the pointer stays, and no click lands anywhere.
        kind_ = Kind::unmapped;
        if (!warned_)
            out.push_back(Action{Action::warn_degenerate});
        warned_ = true;
        out.push_back(write_action({false, 0, 0, 1, button_, false}));
        return out;
    }
    warned_ = false;
    kind_ = Kind::normal;
    began_ms_ = ctx.now_ms;
    moved_ = false;
    snap_.reset();
    // where the X server's driver clicks, the clicks are where it puts them
    if (clicks && !ctx.libinput && before && before->button == button_ &&
        ctx.now_ms - before->began_ms <= static_cast<int64_t>(ctx.settings.DoubleClick_Speed) &&
        near(*px, before->at, ctx.settings.DoubleClick_Area)) {
        snap_ = before->at;
        px = snap_;
    }
    at_ = *px;
    out.push_back(motion_action(at_.x, at_.y));
    if (mode_ == CLICK_ON_TOUCH)
        out.push_back(press_action(button_));
    out.push_back(write_action({true, at_.x, at_.y, 1, button_, false}));
    return out;
}

std::vector<Action> Emulation::move(const RawSample& s, const EmulationContext& ctx)
{
    if (kind_ != Kind::normal)
        return {};
    auto px = position(s, ctx);
    if (!px)
        return {};
    if (snap_ && near(*px, *snap_, ctx.settings.DoubleClick_Area))
        return {};
    snap_.reset();  // it left the first tap's area: a drag
    const int32_t d = std::max(std::abs(px->x - at_.x), std::abs(px->y - at_.y));
    if (d == 0 || d < ctx.jitter)
        return {};
    at_ = *px;
    moved_ = true;
    return {motion_action(at_.x, at_.y), write_action({true, at_.x, at_.y, 1, button_, false})};
}

std::vector<Action> Emulation::lift(bool click)
{
    std::vector<Action> out;
    down_ = false;
    switch (kind_) {
    case Kind::calibration: out.push_back(write_action({true, at_.x, at_.y, 0, 1, false, true})); return out;
    case Kind::unmapped: out.push_back(write_action({false, 0, 0, 0, button_, false})); return out;
    case Kind::normal: break;
    }
    if (mode_ == CLICK_ON_TOUCH) {
        out.push_back(motion_action(at_.x, at_.y));
        out.push_back(release_action(button_));
    } else if (mode_ == CLICK_ON_RELEASE && click) {
        out.push_back(motion_action(at_.x, at_.y));
        out.push_back(press_action(button_));
        out.push_back(release_action(button_));
    }
    // The one-shot right button is spent once its touch has been reported
    // as a click; a touch cut short before its click keeps it armed.
    // a tap that clicked may be the first of a double tap; the second
    // of one is not
    if ((mode_ == CLICK_ON_TOUCH || (mode_ == CLICK_ON_RELEASE && click)) && !moved_ && !snap_)
        last_tap_ = Tap{at_, began_ms_, button_};
    snap_.reset();
    const bool spent = right_once_ && (click || mode_ == CLICK_ON_TOUCH);
    out.push_back(write_action({true, at_.x, at_.y, 0, button_, spent}));
    return out;
}

std::vector<Action> Emulation::abort()
{
    if (!down_)
        return {};
    return lift(false);
}
