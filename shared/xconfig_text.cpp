#include "xconfig_text.h"

#include <cerrno>
#include <cstring>

namespace {

bool has(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

enum class Kind { none, device, layout };

Kind opening_kind(std::string_view line)
{
    if (!has(line, "Section") || has(line, "EndSection"))
        return Kind::none;
    if (has(line, "\"InputDevice\""))
        return Kind::device;
    if (has(line, "\"ServerLayout\""))
        return Kind::layout;
    return Kind::none;
}

bool is_touch_identifier(std::string_view line) { return has(line, "Identifier") && has(line, "\"VelMorax\""); }

struct Section {
    Kind kind;
    size_t first;    // the opening line
    size_t last;     // the last line, inclusive
    bool closed;     // last is the line holding "EndSection"
    bool touch;      // a device section with the touch screen's identifier
};

std::vector<Section> find_sections(const std::vector<std::string_view>& lines)
{
    std::vector<Section> sections;
    bool open = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (open && has(line, "EndSection")) {
            sections.back().last = i;
            sections.back().closed = true;
            open = false;
            continue;
        }
        Kind kind = opening_kind(line);
        if (kind != Kind::none) {
            if (open)
                sections.back().last = i - 1;
            sections.push_back({kind, i, i, false, false});
            open = true;
            continue;
        }
        if (open) {
            sections.back().last = i;
            if (sections.back().kind == Kind::device && is_touch_identifier(line))
                sections.back().touch = true;
        }
    }
    return sections;
}

size_t value_length(const char* value, size_t size) { return strnlen(value, size); }

}  // namespace

bool is_marker_line(const std::vector<std::string_view>& lines, size_t i)
{
    // The last line may have lost its line feed; once a save gives it one
    // back it would be the marker, so it is one now.
    return lines[i] == XCONFIG_MARKER ||
           (i + 1 == lines.size() && lines[i] == XCONFIG_MARKER.substr(0, XCONFIG_MARKER.size() - 1));
}

int find_data(char* input, char* output)
{
    char* open = std::strchr(input, '"');
    if (!open)
        return 0;
    char* close = std::strchr(open + 1, '"');
    if (!close)
        return 0;
    *close = '\0';
    // Port and Baud hold 19 characters and the zero: a longer value is cut.
    size_t len = size_t(close - open - 1);
    if (len > sizeof(PortConfigData::Port) - 1)
        len = sizeof(PortConfigData::Port) - 1;
    std::memcpy(output, open + 1, len);
    output[len] = '\0';
    return 1;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool read_port_setting(std::string_view text, PortConfigData* data)
{
    std::vector<std::string_view> lines = split_lines(text);
    for (const Section& s : find_sections(lines)) {
        if (!s.touch)
            continue;
        int findcount = 0;
        for (size_t i = s.first + 1; i <= s.last && findcount < 2; ++i) {
            if (s.closed && i == s.last)
                break;
            if (is_touch_identifier(lines[i]))
                continue;
            std::string buf(lines[i]);
            char* p = std::strstr(buf.data(), "\"Device\"");
            if (p && find_data(p + 8, data->Port))
                ++findcount;
            // The Speed test looks at the line as find_data left it.
            p = std::strstr(buf.data(), "\"Speed\"");
            if (p && find_data(p + 7, data->Baud))
                ++findcount;
        }
        return true;
    }
    return false;
}

std::vector<bool> marked_lines(const std::vector<std::string_view>& lines)
{
    std::vector<bool> marked(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i)
        if (is_marker_line(lines, i))
            marked[i] = true;
    for (const Section& s : find_sections(lines)) {
        if (s.touch) {
            for (size_t i = s.first; i <= s.last; ++i)
                marked[i] = true;
        } else if (s.kind == Kind::layout) {
            size_t body_end = s.closed ? s.last : s.last + 1;
            for (size_t i = s.first + 1; i < body_end; ++i)
                if (has(lines[i], "InputDevice") && has(lines[i], "\"VelMorax\""))
                    marked[i] = true;
        }
    }
    return marked;
}

bool port_value_ok(const char* value, size_t size)
{
    size_t len = value_length(value, size);
    // The option line must still read as an option line: an "EndSection"
    // in it would close the section early.
    if (has(std::string_view(value, len), "EndSection"))
        return false;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool rewrite_xconfig(std::string_view text, const PortConfigData& data, std::string* out)
{
    if (!port_value_ok(data.Port, sizeof data.Port) || !port_value_ok(data.Baud, sizeof data.Baud)) {
        errno = EINVAL;
        return false;
    }
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<bool> marked = marked_lines(lines);
    std::vector<bool> layout_end(lines.size(), false);
    for (const Section& s : find_sections(lines))
        if (s.kind == Kind::layout && s.closed)
            layout_end[s.last] = true;

    std::string result;
    result.reserve(text.size() + 256);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (marked[i])
            continue;
        if (layout_end[i])
            result += XCONFIG_LAYOUT_ENTRY;
        result += lines[i];
    }
    if (!result.empty() && result.back() != '\n')
        result += '\n';
    result += "Section \"InputDevice\"\n";
    result += "\tIdentifier \"VelMorax\"\n";
    result += "\tDriver \"velmorax\"\n";
    result += "\tOption \"Device\" \"";
    result.append(data.Port, value_length(data.Port, sizeof data.Port));
    result += "\"\n";
    result += "\tOption \"Speed\" \"";
    result.append(data.Baud, value_length(data.Baud, sizeof data.Baud));
    result += "\"\n";
    result += "EndSection\n";
    *out = std::move(result);
    return true;
}
