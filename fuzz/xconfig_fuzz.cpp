// The X server configuration rewrite on any text: no crash; every line not
// left out comes through byte for byte; only lines of touch screen device
// sections, touch screen layout entries and marker lines are left out; the
// new section ends the text; and on well-formed sections a load after the
// save reads the values saved, and saving again changes nothing.
#include "configure.h"
#include "xconfig_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "xconfig_fuzz: %s\n", what);
        std::abort();
    }
}

bool has(std::string_view s, std::string_view w) { return s.find(w) != std::string_view::npos; }

bool opens_section(std::string_view l)
{
    return has(l, "Section") && !has(l, "EndSection") && (has(l, "\"InputDevice\"") || has(l, "\"ServerLayout\""));
}

// Every section is closed before the next one opens.
bool well_formed(const std::vector<std::string_view>& lines)
{
    bool open = false;
    for (std::string_view l : lines) {
        if (open && has(l, "EndSection"))
            open = false;
        else if (opens_section(l)) {
            if (open)
                return false;
            open = true;
        }
    }
    return !open;
}

std::string tail_section(const PortConfigData& p)
{
    return std::string("Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tDriver \"velmorax\"\n") +
           "\tOption \"Device\" \"" + std::string(p.Port, strnlen(p.Port, sizeof p.Port)) + "\"\n" +
           "\tOption \"Speed\" \"" + std::string(p.Baud, strnlen(p.Baud, sizeof p.Baud)) + "\"\nEndSection\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    PortConfigData p = {};
    if (data[0] & 0x80) {
        // raw values from the input, refused or written as they are
        size_t n = std::min<size_t>(data[0] & 0x1f, size - 2);
        std::memcpy(p.Port, data + 2, std::min<size_t>(n, sizeof p.Port));
        std::memcpy(p.Baud, data + 2 + n / 2, std::min<size_t>(n / 2, sizeof p.Baud));
    } else {
        std::snprintf(p.Port, sizeof p.Port, "/dev/ttyS%d", data[0] % 4);
        std::snprintf(p.Baud, sizeof p.Baud, "%s", BaudList[data[1] % 4]);
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string out;
    if (!rewrite_xconfig(text, p, &out)) {
        check(!port_value_ok(p.Port, sizeof p.Port) || !port_value_ok(p.Baud, sizeof p.Baud), "refused good values");
        return 0;
    }
    const std::string tail = tail_section(p);
    check(out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0,
          "the new section does not end the text");

    const std::vector<std::string_view> lines = split_lines(text);
    const std::vector<bool> marked = marked_lines(lines);
    check(marked.size() == lines.size(), "marks and lines differ in number");

    // Left out only with a reason: the marker, an entry, or a line of a
    // run of left-out lines that opens with a device section header and
    // holds the touch screen's identifier.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!marked[i] || is_marker_line(lines, i) || (has(lines[i], "InputDevice") && has(lines[i], "\"VelMorax\"")))
            continue;
        size_t first = i, last = i;
        while (first > 0 && marked[first - 1])
            --first;
        while (last + 1 < lines.size() && marked[last + 1])
            ++last;
        bool header = false, identifier = false;
        for (size_t j = first; j <= last; ++j) {
            if (j <= i && has(lines[j], "Section") && has(lines[j], "\"InputDevice\""))
                header = true;
            if (has(lines[j], "Identifier") && has(lines[j], "\"VelMorax\""))
                identifier = true;
        }
        check(header && identifier, "a line was left out without reason");
    }

    // Every line not left out, in order and byte for byte; between them
    // only inserted layout entries.
    const std::vector<std::string_view> out_lines = split_lines(std::string_view(out).substr(0, out.size() - tail.size()));
    size_t j = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (marked[i])
            continue;
        std::string want(lines[i]);
        if (want.back() != '\n')
            want += '\n';  // the last line, given its line feed
        while (j < out_lines.size() && out_lines[j] != want) {
            check(out_lines[j] == XCONFIG_LAYOUT_ENTRY, "a line changed or was added");
            ++j;
        }
        check(j < out_lines.size(), "a line went missing");
        ++j;
    }
    for (; j < out_lines.size(); ++j)
        check(out_lines[j] == XCONFIG_LAYOUT_ENTRY, "a line was added at the end");

    if (well_formed(lines)) {
        PortConfigData back = {};
        check(read_port_setting(out, &back), "no touch screen section after a save");
        check(std::strncmp(back.Port, p.Port, 19) == 0 && std::strncmp(back.Baud, p.Baud, 19) == 0,
              "a load after the save reads other values");
        std::string again;
        check(rewrite_xconfig(out, p, &again) && again == out, "saving again changes the text");
    }
    return 0;
}
