#include "number_text.h"

#include <charconv>
#include <cmath>

// to_chars and from_chars never look at the locale.

std::string number_text(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string number_text(double v, int significant)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, significant);
    return std::string(buf, r.ptr);
}

std::optional<double> parse_number(std::string_view w)
{
    double v = 0;
    const char* end = w.data() + w.size();
    const auto r = std::from_chars(w.data(), end, v, std::chars_format::general);
    if (w.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int32_t> parse_int32(std::string_view w)
{
    int32_t v = 0;
    const char* end = w.data() + w.size();
    const auto r = std::from_chars(w.data(), end, v);
    if (w.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}
