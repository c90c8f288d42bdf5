// The X server configuration rewrite on any text, checked against a reading
// of its own made here the way the X server reads the file (line reader,
// scanner and name comparison written anew, sharing nothing with the
// library): no crash; the output's tokens are the input's with the touch
// screen's sections and layout entries taken out, one entry put before the
// end of every closed layout and the new section added last; every other
// section and every line that holds nothing of the touch screen's comes
// out byte for byte; no comment is lost but the marker lines; exactly one
// touch screen section results; a load then reads the values saved, and
// saving again changes nothing.
#include "configure.h"
#include "xconfig_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "xconfig_fuzz: %s\n", what);
        std::abort();
    }
}

// ---- the server's reading, done again ------------------------------------

enum Kind { WORD, STRING, NUMBER, COMMENT, OTHER };

struct Tk {
    Kind kind;
    std::string text;    // a string without its quotes
    size_t first, last;  // offsets of its first and last byte
};

struct Cell {
    char c;
    size_t off;
};

// Lines as the server's reader returns them: a zero byte before any line
// end drops the rest of its line and pulls the next line on; a zero byte
// after a line end only drops the rest.
std::vector<std::vector<Cell>> server_lines(std::string_view text)
{
    std::vector<std::vector<Cell>> out;
    size_t pos = 0;
    while (pos < text.size()) {
        std::vector<Cell> line;
        for (;;) {
            size_t end = pos;
            while (end < text.size() && text[end] != '\n')
                ++end;
            if (end < text.size())
                ++end;
            bool eol = false, joined = false;
            for (size_t i = pos; i < end; ++i) {
                char c = text[i];
                if (c == '\0') {
                    joined = !eol;
                    break;
                }
                if (c == '\r' || c == '\n')
                    eol = true;
                line.push_back({c, i});
            }
            pos = end;
            if (!joined || pos >= text.size())
                break;
        }
        out.push_back(std::move(line));
    }
    return out;
}

bool letter(char c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

std::vector<Tk> scan(std::string_view text)
{
    std::vector<Tk> toks;
    for (const std::vector<Cell>& line : server_lines(text)) {
        size_t n = line.size(), i = 0;
        auto at = [&](size_t k) { return k < n ? line[k].c : '\n'; };
        while (i < n) {
            char c = line[i].c;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            size_t start = i;
            Kind kind;
            std::string word;
            switch (c) {
            case '#':
                kind = COMMENT;
                while (i < n && at(i) != '\n' && at(i) != '\r')
                    word += line[i++].c;
                break;
            case '"':
                kind = STRING;
                ++i;
                while (i < n && at(i) != '"' && at(i) != '\n' && at(i) != '\r')
                    word += line[i++].c;
                if (at(i) == '"')
                    ++i;
                break;
            default:
                if ((c == ',' || c == '-') && !letter(at(i + 1))) {
                    kind = OTHER;
                    word = c;
                    ++i;
                } else if (digit(c)) {
                    kind = NUMBER;
                    bool hex = c == '0' && (at(i + 1) | 0x20) == 'x';
                    word += line[i++].c;
                    for (char d = at(i);
                         digit(d) || d == '.' || (d | 0x20) == 'x' || (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f');
                         d = at(i))
                        word += line[i++].c;
                } else {
                    kind = WORD;
                    for (char d = at(i); d != ' ' && d != '\t' && d != '\r' && d != '\n' && d != '#'; d = at(i))
                        word += line[i++].c;
                }
            }
            toks.push_back({kind, word, line[start].off, line[i - 1].off});
        }
    }
    return toks;
}

std::string folded(std::string_view s)
{
    std::string f;
    for (char c : s)
        if (c != '_' && c != ' ' && c != '\t')
            f += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return f;
}

bool named(const std::string& s, const char* name)
{
    return !s.empty() && folded(s) == folded(name);
}
bool keyword(const Tk& t, const char* name)
{
    return t.kind == WORD && named(t.text, name);
}

struct Sec {
    int type;                // 0 other, 1 input device, 2 server layout
    size_t open, last, end;  // token indices: Section, last non-comment, EndSection or where it stopped
    bool closed, touch;
    std::vector<std::pair<size_t, size_t>> entries;  // first and last token of each touch screen entry
};

std::vector<Sec> sections_of(const std::vector<Tk>& t)
{
    std::vector<Sec> out;
    auto skip = [&](size_t k) {
        while (k < t.size() && t[k].kind == COMMENT)
            ++k;
        return k;
    };
    size_t i = 0;
    while (i < t.size()) {
        if (!keyword(t[i], "section")) {
            ++i;
            continue;
        }
        Sec s{0, i, i, 0, false, false, {}};
        size_t k = skip(i + 1);
        if (k < t.size() && t[k].kind == STRING) {
            s.type = named(t[k].text, "inputdevice") ? 1 : named(t[k].text, "serverlayout") ? 2 : 0;
            s.last = k++;
        } else {
            k = i + 1;
        }
        size_t body = k;
        for (; k < t.size() && !keyword(t[k], "section"); ++k) {
            if (keyword(t[k], "endsection")) {
                s.closed = true;
                break;
            }
            if (t[k].kind != COMMENT)
                s.last = k;
        }
        s.end = k;
        if (s.closed)
            s.last = k;
        for (size_t j = body; j < s.end; ++j) {
            if (s.type == 1 && keyword(t[j], "identifier")) {
                size_t v = skip(j + 1);
                if (v < s.end && t[v].kind == STRING) {
                    s.touch = named(t[v].text, "VelMorax");
                    break;
                }
            }
            if (s.type == 2 && s.closed && keyword(t[j], "inputdevice")) {
                size_t v = skip(j + 1);
                if (v < s.end && t[v].kind == STRING && named(t[v].text, "VelMorax")) {
                    size_t last = v;
                    for (v = skip(v + 1); v < s.end && t[v].kind == STRING; v = skip(v + 1))
                        last = v;
                    s.entries.push_back({j, last});
                    j = last;
                }
            }
        }
        out.push_back(s);
        i = s.closed ? k + 1 : k;
    }
    return out;
}

// ---- helpers over lines ----------------------------------------------------

std::vector<std::pair<size_t, size_t>> line_spans(std::string_view text)  // [begin, end) with the line feed
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find('\n', b);
        e = e == std::string_view::npos ? text.size() : e + 1;
        spans.push_back({b, e});
        b = e;
    }
    return spans;
}

std::string field(const char* f, size_t size)
{
    return std::string(f, strnlen(f, size));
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

    const std::vector<Tk> in_t = scan(text);
    const std::vector<Sec> in_s = sections_of(in_t);
    std::string out;
    errno = 0;
    if (!rewrite_xconfig(text, p, &out)) {
        if (errno == EINVAL) {
            check(!port_value_ok(p.Port, sizeof p.Port) || !port_value_ok(p.Baud, sizeof p.Baud),
                  "refused good values");
        } else {
            // only a text with a section left open before another one, which
            // the server refuses too, or with zero bytes that join lines
            check(errno == EBADMSG, "refused without a reason");
            bool open_before_another = false;
            for (size_t k = 0; k + 1 < in_s.size(); ++k)
                open_before_another |= !in_s[k].closed;
            check(open_before_another || text.find('\0') != std::string_view::npos, "refused a text the server reads");
        }
        return 0;
    }
    const std::string port = field(p.Port, sizeof p.Port), baud = field(p.Baud, sizeof p.Baud);
    const std::vector<Tk> out_t = scan(out);
    const std::vector<Sec> out_s = sections_of(out_t);

    // The tokens the server must see in the output.
    std::vector<bool> gone(in_t.size(), false);
    std::vector<std::vector<std::string>> entry_at(in_t.size());
    std::vector<bool> has_entry(in_t.size(), false);
    for (const Sec& s : in_s) {
        if (s.touch)
            std::fill(gone.begin() + long(s.open), gone.begin() + long(s.last) + 1, true);
        if (s.type == 2 && s.closed) {
            for (auto [a, b] : s.entries)
                std::fill(gone.begin() + long(a), gone.begin() + long(b) + 1, true);
            std::vector<std::string> words = {"SendCoreEvents"};
            if (!s.entries.empty()) {
                words.clear();
                bool name = true;  // the first string names the device
                for (size_t k = s.entries[0].first + 1; k <= s.entries[0].second; ++k)
                    if (in_t[k].kind == STRING && !std::exchange(name, false))
                        words.push_back(in_t[k].text);
            }
            entry_at[s.end] = words;
            has_entry[s.end] = true;
        }
    }
    std::vector<std::pair<Kind, std::string>> want, got;
    for (size_t i = 0; i < in_t.size(); ++i) {
        if (has_entry[i]) {
            want.push_back({WORD, "InputDevice"});
            want.push_back({STRING, "VelMorax"});
            for (const std::string& w : entry_at[i])
                want.push_back({STRING, w});
        }
        if (!gone[i] && in_t[i].kind != COMMENT)
            want.push_back({in_t[i].kind, in_t[i].text});
    }
    const std::pair<Kind, std::string> tail[] = {
        {WORD, "Section"},    {STRING, "InputDevice"}, {WORD, "Identifier"}, {STRING, "VelMorax"}, {WORD, "Driver"},
        {STRING, "velmorax"}, {WORD, "Option"},        {STRING, "Device"},   {STRING, port},       {WORD, "Option"},
        {STRING, "Speed"},    {STRING, baud},          {WORD, "EndSection"}};
    want.insert(want.end(), std::begin(tail), std::end(tail));
    for (const Tk& t : out_t)
        if (t.kind != COMMENT)
            got.push_back({t.kind, t.text});
    check(got == want, "the server would read other tokens");

    // One touch screen section, last; every closed layout with one entry.
    check(out_s.size() ==
              in_s.size() - size_t(std::count_if(in_s.begin(), in_s.end(), [](const Sec& s) { return s.touch; })) + 1,
          "sections came or went");
    for (size_t k = 0; k < out_s.size(); ++k) {
        check(out_s[k].touch == (k + 1 == out_s.size()), "not exactly one touch screen section, last");
        if (out_s[k].type == 2 && out_s[k].closed)
            check(out_s[k].entries.size() == 1, "a layout without exactly one entry");
    }
    // A marker line: the marker alone on a line that starts a line the
    // server reads (the line before does not run on into it).
    auto is_marker = [](std::string_view t, const Tk& c) {
        std::string_view line = t.substr(c.first, 11);
        if (line != "##VELMORAX\n" && t.substr(c.first) != "##VELMORAX")
            return false;
        if (c.first == 0)
            return true;
        if (t[c.first - 1] != '\n')
            return false;
        size_t prev = c.first - 1;
        while (prev > 0 && t[prev - 1] != '\n')
            --prev;
        size_t stop = t.substr(prev, c.first - prev).find_first_of(std::string_view("\0\r\n", 3));
        return t[prev + stop] != '\0';
    };
    // Every other section byte for byte, but a closed layout's entry.
    size_t k = 0;
    for (const Sec& s : in_s) {
        if (s.touch)
            continue;
        const Sec& o = out_s[k++];
        if (s.type == 2 && s.closed)
            continue;
        // marker lines go wherever they stand
        std::string a;
        size_t from = in_t[s.open].first;
        for (size_t i = s.open; i <= s.last; ++i) {
            if (in_t[i].kind == COMMENT && is_marker(text, in_t[i])) {
                a += text.substr(from, in_t[i].first - from);
                from = std::min(text.size(), in_t[i].last + 2);
            }
        }
        a += text.substr(from, in_t[s.last].last + 1 - from);
        std::string_view b =
            std::string_view(out).substr(out_t[o.open].first, out_t[o.last].last + 1 - out_t[o.open].first);
        check(a == b && s.closed == o.closed, "a section changed");
    }

    // Comments: all kept but the marker lines; none of those comes out.
    std::vector<std::string> in_c, out_c;
    for (const Tk& t : in_t)
        if (t.kind == COMMENT && !is_marker(text, t))
            in_c.push_back(t.text);
    for (const Tk& t : out_t) {
        if (t.kind == COMMENT) {
            check(!is_marker(out, t), "a marker line came out");
            out_c.push_back(t.text);
        }
    }
    std::sort(in_c.begin(), in_c.end());
    std::sort(out_c.begin(), out_c.end());
    check(in_c == out_c, "comments lost or added");

    // Every line with nothing of the touch screen's, in order, byte for
    // byte: not a marker line, no byte of a touch screen section or entry
    // (or of a comment after one on its line), and not the line of a
    // closed layout's EndSection, before which the entry goes.
    std::vector<std::pair<size_t, size_t>> touch_bytes;
    for (const Sec& s : in_s) {
        std::vector<std::pair<size_t, size_t>> spans;
        if (s.touch)
            spans.push_back({s.open, s.last});
        for (auto e : s.entries)
            spans.push_back(e);
        for (auto [a, b] : spans) {
            if (b + 1 < in_t.size() && in_t[b + 1].kind == COMMENT &&
                text.substr(in_t[b].last, in_t[b + 1].first - in_t[b].last).find('\n') == std::string_view::npos)
                ++b;
            touch_bytes.push_back({in_t[a].first, in_t[b].last + 1});
        }
        if (s.type == 2 && s.closed)
            touch_bytes.push_back({in_t[s.end].first, in_t[s.end].first + 1});
    }
    for (const Tk& t : in_t)
        if (t.kind == COMMENT && is_marker(text, t))
            touch_bytes.push_back({t.first, t.last + 1});
    const auto out_lines = line_spans(out);
    size_t j = 0;
    for (auto span : line_spans(text)) {
        const size_t b = span.first, e = span.second;
        bool touched =
            std::any_of(touch_bytes.begin(), touch_bytes.end(), [&](auto r) { return r.first < e && b < r.second; });
        if (touched)
            continue;
        std::string want_line(text.substr(b, e - b));
        if (want_line.back() != '\n')
            want_line += '\n';
        while (j < out_lines.size() &&
               std::string_view(out).substr(out_lines[j].first, out_lines[j].second - out_lines[j].first) != want_line)
            ++j;
        check(j < out_lines.size(), "a line changed or went missing");
        ++j;
    }

    // read back whole; the record takes a value only where it fits, never cut
    PortValues whole;
    check(read_port_values(out, &whole), "no touch screen section after a save");
    check(whole.port == port && whole.baud == baud, "a load after the save reads other values");
    PortConfigData back = {};
    check(read_port_setting(out, &back), "no touch screen section after a save");
    check(
        (port.size() > 19 ? field(back.Port, sizeof back.Port).empty() : field(back.Port, sizeof back.Port) == port) &&
            (baud.size() > 19 ? field(back.Baud, sizeof back.Baud).empty()
                              : field(back.Baud, sizeof back.Baud) == baud),
        "the record reads other values after the save");
    std::string again;
    check(rewrite_xconfig(out, p, &again) && again == out, "saving again changes the text");
    return 0;
}
