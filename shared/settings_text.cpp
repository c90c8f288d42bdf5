#include "settings_text.h"

#include <cstring>

namespace {

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Beyond this the value is clamped anyway; stopping here keeps the
// accumulator from overflowing on any run of digits.
constexpr uint64_t MAGNITUDE_CAP = uint64_t(1) << 32;

}  // namespace

void SettingsReader::store()
{
    int64_t value;
    if (negative_)
        value = magnitude_ > uint64_t(1) << 31 ? INT32_MIN : -int64_t(magnitude_);
    else
        value = magnitude_ > INT32_MAX ? INT32_MAX : int64_t(magnitude_);
    fields_[count_++] = int32_t(value);
    state_ = count_ == CONFIG_FIELD_COUNT ? State::done : State::blanks;
}

void SettingsReader::feed(const char* text, size_t len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + len;
    while (p < end) {
        unsigned char c = *p;
        switch (state_) {
        case State::done: return;
        case State::blanks:
            if (is_blank(c)) {
                ++p;
            } else if (c == '+' || c == '-') {
                negative_ = c == '-';
                state_ = State::sign;
                ++p;
            } else if (is_digit(c)) {
                negative_ = false;
                magnitude_ = c - '0';
                state_ = State::digits;
                ++p;
            } else {
                state_ = State::done;
            }
            break;
        case State::sign:
            if (is_digit(c)) {
                magnitude_ = c - '0';
                state_ = State::digits;
                ++p;
            } else {
                state_ = State::done;
            }
            break;
        case State::digits:
            if (is_digit(c)) {
                if (magnitude_ < MAGNITUDE_CAP)
                    magnitude_ = magnitude_ * 10 + (c - '0');
                ++p;
            } else {
                // The character that ends a number may start the next one
                // ("12-3" is two numbers), so it is looked at again.
                store();
            }
            break;
        }
    }
}

int SettingsReader::finish(ConfigData* data)
{
    if (state_ == State::digits)
        store();
    state_ = State::done;
    // Fields are stored in file order from the first, so the ones read are
    // a prefix of the record; the rest are not written at all.
    std::memcpy(data, fields_, sizeof(int32_t) * size_t(count_));
    return count_;
}

int parse_settings(const char* text, size_t len, ConfigData* data)
{
    SettingsReader reader;
    reader.feed(text, len);
    return reader.finish(data);
}

size_t format_settings(const ConfigData& data, char* out)
{
    int32_t fields[CONFIG_FIELD_COUNT];
    std::memcpy(fields, &data, sizeof fields);
    char* p = out;
    for (int32_t field : fields) {
        int64_t v = field;
        if (v < 0) {
            *p++ = '-';
            v = -v;
        }
        char digits[10];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0)
            *p++ = digits[--n];
        *p++ = '\n';
    }
    return size_t(p - out);
}

std::string settings_text(const ConfigData& data)
{
    char buf[SETTINGS_TEXT_MAX];
    return std::string(buf, format_settings(data, buf));
}
