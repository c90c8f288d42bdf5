#include "xconfig_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool has(std::string_view line, std::string_view what)
{
    return line.find(what) != std::string_view::npos;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}
bool ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool ascii_hex(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names compare as the server compares them: case, "_", spaces and tabs
// do not count, but an empty name equals only an empty one.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    auto skip = [](std::string_view s, size_t i) {
        while (i < s.size() && (s[i] == '_' || s[i] == ' ' || s[i] == '\t'))
            ++i;
        return i;
    };
    size_t i = skip(a, 0), j = skip(b, 0);
    while (i < a.size() && j < b.size()) {
        if (lower(a[i]) != lower(b[j]))
            return false;
        i = skip(a, i + 1);
        j = skip(b, j + 1);
    }
    return i == a.size() && j == b.size();
}

// The text as the server's line reader hands it to its scanner: the bytes
// after a zero byte up to the end of that line are not seen; where no line
// end came before the zero byte the next line follows on directly. A line
// end stands in for the hidden part and for a missing last line feed.
// at[i] is the offset in the text of view character i.
struct View {
    std::string chars;
    std::vector<size_t> at;
    std::vector<bool> starts_line;  // by text offset: a line of the text begins a line of the view
};

View make_view(std::string_view text)
{
    View v;
    v.chars.reserve(text.size() + 1);
    v.at.reserve(text.size() + 1);
    v.starts_line.assign(text.size() + 1, false);
    bool joined = false;
    size_t pos = 0;
    while (pos < text.size()) {
        v.starts_line[pos] = !joined;
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        size_t zero = text.find('\0', pos);
        if (zero >= end)
            zero = std::string_view::npos;
        size_t keep = zero == std::string_view::npos ? end : zero;
        for (size_t i = pos; i < keep; ++i) {
            v.chars += text[i];
            v.at.push_back(i);
        }
        if (zero != std::string_view::npos) {
            size_t cr = text.find('\r', pos);
            joined = cr >= zero;  // no line end before the zero byte
        } else {
            joined = false;
        }
        if (!joined && (zero != std::string_view::npos || nl == std::string_view::npos)) {
            v.chars += '\n';
            v.at.push_back(keep);
        }
        pos = end;
    }
    if (joined) {
        v.chars += '\n';
        v.at.push_back(text.size());
    }
    return v;
}

enum class Tok { word, string, number, comment, comma, dash };

struct Token {
    Tok kind;
    size_t begin, end;   // offsets in the text, end exclusive
    std::string value;   // a word or comment as seen; a string without its quotes
    bool closed = true;  // a string that met its closing quote
};

std::vector<Token> tokenize(const View& v)
{
    std::vector<Token> tokens;
    const std::string& s = v.chars;
    const size_t n = s.size();
    auto add = [&](Tok kind, size_t from, size_t to, std::string value, bool closed = true) {
        tokens.push_back({kind, v.at[from], v.at[to - 1] + 1, std::move(value), closed});
    };
    size_t i = 0;
    while (i < n) {
        char c = s[i];
        if (blank(c) || c == '\n') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (c == '#') {
            while (j < n && s[j] != '\n' && s[j] != '\r')
                ++j;
            add(Tok::comment, i, j, s.substr(i, j - i));
        } else if (c == ',' && !(j < n && ascii_alpha(s[j]))) {
            add(Tok::comma, i, j, ",");
        } else if (c == '-' && !(j < n && ascii_alpha(s[j]))) {
            add(Tok::dash, i, j, "-");
        } else if (ascii_digit(c)) {
            bool hex = c == '0' && j < n && (s[j] == 'x' || s[j] == 'X');
            while (j < n &&
                   (ascii_digit(s[j]) || s[j] == '.' || s[j] == 'x' || s[j] == 'X' || (hex && ascii_hex(s[j]))))
                ++j;
            add(Tok::number, i, j, s.substr(i, j - i));
        } else if (c == '"') {
            while (j < n && s[j] != '"' && s[j] != '\n' && s[j] != '\r')
                ++j;
            bool closed = j < n && s[j] == '"';
            add(Tok::string, i, closed ? j + 1 : j, s.substr(i + 1, j - i - 1), closed);
            if (closed)
                ++j;
        } else {
            while (j < n && !blank(s[j]) && s[j] != '\n' && s[j] != '#')
                ++j;
            add(Tok::word, i, j, s.substr(i, j - i));
        }
        i = j;
    }
    return tokens;
}

bool is_keyword(const Token& t, std::string_view name)
{
    return t.kind == Tok::word && same_name(t.value, name);
}

enum class Kind { other, device, layout };

struct Entry {
    size_t first, last;  // token indices
    std::vector<std::string> options;
};

struct Section {
    Kind kind;
    size_t open;        // the "Section" keyword
    size_t body, stop;  // body tokens [body, stop); stop is the EndSection keyword when closed
    size_t last;        // the last token that is not a comment
    bool closed;
    bool touch;
    std::vector<Entry> entries;  // the touch screen's layout entries
};

struct Parsed {
    std::string_view text;
    View view;
    std::vector<Token> tokens;
    std::vector<Section> sections;
};

size_t next_token(const std::vector<Token>& t, size_t i, size_t stop)
{
    while (i < stop && t[i].kind == Tok::comment)
        ++i;
    return i;
}

bool names_touch_screen(const Token& t)
{
    return t.kind == Tok::string && same_name(t.value, "VelMorax");
}

void find_entries(const std::vector<Token>& t, Section& s)
{
    for (size_t i = s.body; i < s.stop; ++i) {
        if (!is_keyword(t[i], "InputDevice"))
            continue;
        size_t k = next_token(t, i + 1, s.stop);
        if (k == s.stop || !names_touch_screen(t[k]))
            continue;
        Entry e{i, k, {}};
        for (k = next_token(t, k + 1, s.stop); k < s.stop && t[k].kind == Tok::string;
             k = next_token(t, k + 1, s.stop)) {
            e.options.push_back(t[k].value);
            e.last = k;
        }
        i = e.last;
        s.entries.push_back(std::move(e));
    }
}

Parsed parse(std::string_view text)
{
    Parsed p{text, make_view(text), {}, {}};
    p.tokens = tokenize(p.view);
    const std::vector<Token>& t = p.tokens;
    size_t i = 0;
    while (i < t.size()) {
        if (!is_keyword(t[i], "Section")) {
            ++i;
            continue;
        }
        Section s{Kind::other, i, i + 1, t.size(), i, false, false, {}};
        size_t k = next_token(t, i + 1, t.size());
        if (k < t.size() && t[k].kind == Tok::string) {
            if (same_name(t[k].value, "InputDevice"))
                s.kind = Kind::device;
            else if (same_name(t[k].value, "ServerLayout"))
                s.kind = Kind::layout;
            s.body = k + 1;
            s.last = k;
        }
        for (k = s.body; k < t.size(); ++k) {
            if (is_keyword(t[k], "EndSection")) {
                s.closed = true;
                break;
            }
            if (is_keyword(t[k], "Section"))
                break;
            if (t[k].kind != Tok::comment)
                s.last = k;
        }
        s.stop = k;
        if (s.closed)
            s.last = k;
        if (s.kind == Kind::device) {
            for (size_t j = s.body; j < s.stop; ++j) {
                if (!is_keyword(t[j], "Identifier"))
                    continue;
                size_t v = next_token(t, j + 1, s.stop);
                if (v < s.stop && t[v].kind == Tok::string) {
                    s.touch = names_touch_screen(t[v]);
                    break;
                }
            }
        } else if (s.kind == Kind::layout && s.closed) {
            find_entries(t, s);
        }
        i = s.closed ? k + 1 : k;
        p.sections.push_back(std::move(s));
    }
    return p;
}

size_t line_start(std::string_view text, size_t pos)
{
    size_t nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

size_t line_end(std::string_view text, size_t pos)  // the line feed, or the end
{
    size_t nl = text.find('\n', pos);
    return nl == std::string_view::npos ? text.size() : nl;
}

bool all_blank(std::string_view text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!blank(text[i]))
            return false;
    return true;
}

bool is_marker_at(std::string_view text, size_t start)
{
    std::string_view rest = text.substr(start);
    std::string_view bare = XCONFIG_MARKER.substr(0, XCONFIG_MARKER.size() - 1);
    return rest.starts_with(XCONFIG_MARKER) || rest == bare;
}

bool is_marker_comment(const Parsed& p, const Token& t)
{
    size_t ls = line_start(p.text, t.begin);
    return ls == t.begin && p.view.starts_line[ls] && is_marker_at(p.text, ls);
}

// A comment as a line of its own: as its line was when it stood alone
// there, else after a tab.
std::string comment_line(const Parsed& p, const Token& t)
{
    size_t ls = line_start(p.text, t.begin);
    if (p.view.starts_line[ls] && all_blank(p.text, ls, t.begin)) {
        std::string line = std::string(p.text.substr(ls, t.begin - ls)) + t.value + "\n";
        // not a marker line where the old one was none
        if (line != XCONFIG_MARKER)
            return line;
    }
    return "\t" + t.value + "\n";
}

// Bytes [from, to) of the text left out, and what to put in their place.
struct Cut {
    size_t from, to;
    std::string with;
};

// The cut for tokens first..last, with a comment after them on the same
// line; their comments go to *comments. A line left with nothing but
// blanks goes whole.
Cut cut_tokens(const Parsed& p, size_t first, size_t last, std::vector<std::string>* comments)
{
    const std::vector<Token>& t = p.tokens;
    const std::string_view text = p.text;
    for (size_t i = first; i <= last; ++i)
        if (t[i].kind == Tok::comment && !is_marker_comment(p, t[i]))
            comments->push_back(comment_line(p, t[i]));
    size_t a = t[first].begin, b = t[last].end;
    if (last + 1 < t.size() && t[last + 1].kind == Tok::comment && all_blank(text, b, t[last + 1].begin)) {
        comments->push_back(comment_line(p, t[last + 1]));
        b = t[last + 1].end;
    }
    size_t ls = line_start(text, a), le = line_end(text, b);
    // The line end before a zero byte on the last line stays, so that the
    // rest of that line does not run on into the next.
    std::string_view trail = text.substr(b, le - b);
    size_t zero = trail.find('\0');
    std::string_view ended = text.substr(line_start(text, b), b - line_start(text, b));
    std::string cr = zero != std::string_view::npos && trail.substr(0, zero).find('\r') == std::string_view::npos &&
                             ended.find('\r') != std::string_view::npos
                         ? "\r"
                         : "";
    // A line the one before runs on into keeps its place, so that the
    // lines around do not run together.
    bool lead_blank = p.view.starts_line[ls] && all_blank(text, ls, a);
    bool trail_blank = all_blank(text, b, le);
    if (trail_blank)
        return lead_blank ? Cut{ls, le < text.size() ? le + 1 : le, ""} : Cut{a, le, ""};
    if (lead_blank)
        return {ls, b, cr};
    // Tokens on either side must not run together.
    bool glued = a > 0 && !blank(text[a - 1]) && !blank(text[b]);
    return {a, b, glued && cr.empty() ? " " : cr};
}

std::string layout_entry(const std::vector<Entry>& entries)
{
    if (entries.empty())
        return std::string(XCONFIG_LAYOUT_ENTRY);
    std::string e = "\tInputDevice\t\"VelMorax\"";
    for (const std::string& o : entries.front().options)
        e += " \"" + o + "\"";
    return e + "\n";
}

// The view's last line ends the text and nothing runs on into what comes after.
void end_line(std::string* out)
{
    for (;;) {
        if (!out->empty() && out->back() != '\n') {
            *out += '\n';
            continue;
        }
        size_t ls = line_start(*out, out->size() == 0 ? 0 : out->size() - 1);
        std::string_view last = std::string_view(*out).substr(ls);
        size_t zero = last.find('\0');
        if (zero == std::string_view::npos || last.find_first_of("\r\n") < zero)
            return;
        *out += '\n';
    }
}

// What the server reads of the text but the touch screen's sections and
// layout entries: the kinds and values of the other tokens, and for each
// token the section it falls in.
std::vector<std::string> kept_reading(const Parsed& p)
{
    std::vector<int> section(p.tokens.size(), -1);
    std::vector<bool> touch(p.tokens.size(), false);
    for (size_t k = 0; k < p.sections.size(); ++k) {
        const Section& s = p.sections[k];
        for (size_t i = s.open; i <= s.last && i < p.tokens.size(); ++i) {
            section[i] = int(k);
            touch[i] = s.touch;
        }
        for (const Entry& e : s.entries)
            for (size_t i = e.first; i <= e.last; ++i)
                touch[i] = true;
    }
    std::vector<std::string> out;
    int kept = -1, last = -2;
    for (size_t i = 0; i < p.tokens.size(); ++i) {
        if (touch[i] || p.tokens[i].kind == Tok::comment)
            continue;
        if (section[i] != last && section[i] >= 0)
            ++kept;
        last = section[i];
        out.push_back(std::to_string(section[i] < 0 ? -1 : kept) + char('0' + int(p.tokens[i].kind)) +
                      p.tokens[i].value);
    }
    return out;
}

// Taking the old entries out and putting the new ones in must leave every
// other token where it was: nothing runs into a neighbour or falls into an
// unclosed section before it.
bool same_grouping(const Parsed& before, const Parsed& after)
{
    size_t touch = 0;
    for (const Section& s : after.sections)
        touch += s.touch;
    return touch == 1 && after.sections.back().touch && kept_reading(before) == kept_reading(after);
}

size_t value_length(const char* value, size_t size)
{
    return strnlen(value, size);
}

void copy_value(const std::string& value, char* field, size_t size)
{
    size_t len = std::min(value.size(), size - 1);
    std::memcpy(field, value.data(), len);
    field[len] = '\0';
}

}  // namespace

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

bool read_port_values(std::string_view text, PortValues* values)
{
    const Parsed p = parse(text);
    const std::vector<Token>& t = p.tokens;
    for (const Section& s : p.sections) {
        if (!s.touch)
            continue;
        // The server keeps the first of two options with one name.
        bool port = false, baud = false;
        for (size_t i = s.body; i < s.stop; ++i) {
            if (!is_keyword(t[i], "Option"))
                continue;
            size_t name = next_token(t, i + 1, s.stop);
            if (name == s.stop || t[name].kind != Tok::string)
                continue;
            size_t value = next_token(t, name + 1, s.stop);
            bool has_value = value < s.stop && t[value].kind == Tok::string;
            bool* seen = same_name(t[name].value, "Device")  ? &port
                         : same_name(t[name].value, "Speed") ? &baud
                                                             : nullptr;
            if (seen && !*seen) {
                *seen = true;
                if (has_value && t[value].closed && t[value].value.size() <= PORT_VALUE_MAX)
                    (seen == &port ? values->port : values->baud) = t[value].value;
            }
            i = has_value ? value : name;
        }
        return true;
    }
    return false;
}

void take_port_values(const PortValues& values, PortConfigData* data)
{
    if (values.port && values.port->size() < sizeof data->Port)
        copy_value(*values.port, data->Port, sizeof data->Port);
    if (values.baud && values.baud->size() < sizeof data->Baud)
        copy_value(*values.baud, data->Baud, sizeof data->Baud);
}

bool read_port_setting(std::string_view text, PortConfigData* data)
{
    PortValues v;
    const bool found = read_port_values(text, &v);
    take_port_values(v, data);
    return found;
}

bool port_value_ok(std::string_view value)
{
    // The option line must still read as an option line: an "EndSection"
    // in it would close the section early for a line-based reader.
    if (value.size() > PORT_VALUE_MAX || has(value, "EndSection"))
        return false;
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool port_value_ok(const char* value, size_t size)
{
    return port_value_ok(std::string_view(value, value_length(value, size)));
}

bool rewrite_xconfig(std::string_view text, const PortConfigData& data, std::string* out)
{
    return rewrite_xconfig(text, std::string_view(data.Port, value_length(data.Port, sizeof data.Port)),
                           std::string_view(data.Baud, value_length(data.Baud, sizeof data.Baud)), out);
}

bool rewrite_xconfig(std::string_view text, std::string_view port, std::string_view baud, std::string* out)
{
    if (!port_value_ok(port) || !port_value_ok(baud)) {
        errno = EINVAL;
        return false;
    }
    const Parsed p = parse(text);
    const std::vector<Token>& t = p.tokens;

    std::vector<Cut> cuts;
    std::vector<std::string> section_comments;
    for (const Section& s : p.sections) {
        if (s.touch) {
            cuts.push_back(cut_tokens(p, s.open, s.last, &section_comments));
        } else if (s.kind == Kind::layout && s.closed) {
            std::vector<std::string> comments;
            for (const Entry& e : s.entries)
                cuts.push_back(cut_tokens(p, e.first, e.last, &comments));
            std::string insert;
            for (const std::string& c : comments)
                insert += c;
            insert += layout_entry(s.entries);
            // Before the EndSection line, or where the line holds more,
            // on a line of its own just before the keyword.
            size_t e = t[s.stop].begin, ls = line_start(text, e);
            if (p.view.starts_line[ls] && all_blank(text, ls, e))
                cuts.push_back({ls, ls, insert});
            else {
                // The keyword's part of the line keeps a line end before a
                // zero byte in it, so that it does not run on into the next.
                std::string_view rest = text.substr(e, line_end(text, e) - e);
                size_t zero = rest.find('\0');
                bool keep_cr = zero != std::string_view::npos &&
                               rest.substr(0, zero).find('\r') == std::string_view::npos &&
                               text.substr(ls, e - ls).find('\r') != std::string_view::npos;
                cuts.push_back({e, e, "\n" + insert + (keep_cr ? "\r" : "")});
            }
        }
    }
    for (const std::string_view line : split_lines(text)) {
        size_t start = size_t(line.data() - text.data());
        if (p.view.starts_line[start] && is_marker_at(text, start) &&
            (line == XCONFIG_MARKER || start + line.size() == text.size()))
            cuts.push_back({start, start + line.size(), ""});
    }
    // Insertions before cuts at one place; a marker line inside another
    // cut is part of that cut.
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) {
        return x.from != y.from ? x.from < y.from : (x.to - x.from) < (y.to - y.from);
    });

    std::string result;
    result.reserve(text.size() + 256);
    size_t pos = 0;
    for (const Cut& c : cuts) {
        if (c.from < pos) {
            if (c.to <= pos && c.from == c.to)
                result += c.with;  // an insertion inside a cut: at its end
            if (c.to > pos)
                pos = c.to;
            continue;
        }
        result.append(text.substr(pos, c.from - pos));
        result += c.with;
        pos = c.to;
    }
    result.append(text.substr(pos));
    end_line(&result);

    result += "Section \"InputDevice\"\n";
    for (const std::string& c : section_comments)
        result += c;
    result += "\tIdentifier \"VelMorax\"\n";
    result += "\tDriver \"velmorax\"\n";
    result += "\tOption \"Device\" \"";
    result.append(port);
    result += "\"\n";
    result += "\tOption \"Speed\" \"";
    result.append(baud);
    result += "\"\n";
    result += "EndSection\n";
    if (!same_grouping(p, parse(result))) {
        errno = EBADMSG;
        return false;
    }
    *out = std::move(result);
    return true;
}
