// vlx_touchctl: a stand-in serial touch controller. It opens a
// pseudo-terminal pair, prints the path of the terminal side, and plays
// touches there as the controller's real protocol bytes, at the pace the
// line speed allows (ten bits a byte).

#include "panel_model.h"
#include "protocol.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const usage_text =
    "usage: vlx_touchctl [--protocol NAME] [--speed BAUD] [--link PATH] [COMMAND...]\n"
    "Prints the terminal's path (or PATH, a symbolic link to it) on the first line,\n"
    "then runs the commands; with none, reads one command a line from standard input\n"
    "and answers each with \"ok\" or \"error: ...\". Coordinates are raw readings.\n"
    "  down RX RY | move RX RY | up      one packet: touched at (RX,RY), or lifted\n"
    "  tap RX RY                          down, 20 ms of packets, up\n"
    "  doubletap RX RY                    tap, 60 ms, tap\n"
    "  drag RX1 RY1 RX2 RY2 [STEPS]       down, STEPS moves 10 ms apart (default 10), up\n"
    "  garbage                            noise and a cut packet that decode to nothing\n"
    "  bytes HEX...                       these bytes as they are\n"
    "  wait MS                            pause\n"
    "  wait-open [MS]                     wait until a reader holds the line (default 10 s)\n"
    "  sync [MS]                          wait until the reader has taken every byte\n"
    "  hangup MS                          close the terminal (an adapter pulled), and after\n"
    "                                     MS open a new one; prints \"path P\"\n"
    "  panel [rotate DEG] [skew DEG] [scale SX SY] [offset OX OY] [noise N] [seed S]\n"
    "                                     the panel behind the screen, for \"touch\": a point\n"
    "                                     (PX,PY) of the screen reads as\n"
    "                                     scale * rotate(PX + tan(skew) * PY, PY) + offset,\n"
    "                                     rotated about the screen's origin, each axis then\n"
    "                                     off by up to N raw units at random (seeded by S);\n"
    "                                     unnamed parts as before (at first: none, scale 1 1)\n"
    "  touch PX PY                        tap at the screen point (PX,PY) through the panel\n"
    "Protocols: binary5-low (default), binary5-high, framed10. Default speed 9600.\n";

// Both ends of the pseudo-terminal, -1 when closed, and the name of the slave end, which a reader
// opens.
struct Line {
    int master = -1;
    int slave = -1;  // held open, so that bytes wait for the reader and FIONREAD counts them
    std::string path;
};

// Protocol, speed and link path are set from the options before the line is first opened and stay
// fixed after that; line is replaced at each hangup.
Protocol protocol = Protocol::binary5_low_first;
int baud = 9600;
std::string link_path;
Line line;
// The last sample sent. The "up" command has no coordinates of its own and lifts at this place.
RawSample last{false, 0, 0};

// Only "touch" goes through the panel; the other commands send their coordinates as raw readings.
PanelModel panel;

// For failures that leave no working line or make the options unusable. A bad command throws
// instead, so that it can be answered.
[[noreturn]] void die(const std::string& why)
{
    fprintf(stderr, "vlx_touchctl: %s\n", why.c_str());
    exit(1);
}

bool open_line()
{
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave end can be opened only after grantpt() and unlockpt(), hence the order.
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
        return false;
    const char* name = ptsname(m);
    if (!name)
        return false;
    int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0)
        return false;
    termios t;
    tcgetattr(s, &t);
    // Without raw mode the terminal would echo bytes, translate some, such as CR to NL, and hold
    // input back until a line is complete.
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    line = {m, s, name};
    if (!link_path.empty()) {
        // The link is made under a second name and renamed over the real one, because symlink()
        // refuses an existing name while rename() replaces it in one step.
        std::string tmp = link_path + ".new";
        unlink(tmp.c_str());
        if (symlink(name, tmp.c_str()) != 0 || rename(tmp.c_str(), link_path.c_str()) != 0)
            return false;
    }
    return true;
}

void close_line()
{
    if (line.slave >= 0)
        close(line.slave);
    if (line.master >= 0)
        close(line.master);
    // Back to -1 for both ends, so that a second call closes nothing twice.
    line = {};
    if (!link_path.empty())
        unlink(link_path.c_str());
}

// The deadline is absolute, so a sleep broken by a signal is simply started again without working
// out the time left.
void sleep_until(const timespec& t)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Carries whole seconds over: 0.995 s plus 10 ms becomes 1 s and 5000000 ns. clock_nanosleep
// refuses a tv_nsec of a full second or more.
timespec after(timespec t, long ns)
{
    t.tv_nsec += ns;
    t.tv_sec += t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

void pause_ms(long ms)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    sleep_until(after(now, ms * 1000000L));
}

// One byte at a time, each in its own slot of the line's time.
void send(const std::vector<uint8_t>& bytes)
{
    // Ten bits for each byte, a start and a stop bit around eight of data: at 9600 baud that is
    // 1041666 ns.
    const long byte_ns = 10L * 1000000000L / baud;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    for (uint8_t b : bytes) {
        while (write(line.master, &b, 1) < 0) {
            if (errno != EINTR && errno != EAGAIN)
                die(std::string("write: ") + strerror(errno));
        }
        // Each deadline is counted from the one before and not from the time of waking, so late
        // wake-ups do not add up over a long packet. The wait after the last byte makes send()
        // return only when its time on the line is over.
        t = after(t, byte_ns);
        sleep_until(t);
    }
}

// Every packet sent here is remembered in last, also the lifting one, so a repeated "up" stays at
// the same place.
void packet(bool touched, int x, int y)
{
    last = {touched, x, y};
    send(encode_sample(protocol, last));
}

// A touched panel streams packets; about one each 10 ms.
void hold(int x, int y, long ms)
{
    // With ms = 20 this sends two packets. The pause comes before each, so the caller sends the
    // first touch itself, and the packet's own time on the line adds to the 10 ms.
    for (long t = 0; t < ms; t += 10) {
        pause_ms(10);
        packet(true, x, y);
    }
}

void tap(int x, int y)
{
    // Four packets in all: the touch, two while held and the release.
    packet(true, x, y);
    hold(x, y, 20);
    packet(false, x, y);
}

// A tap at a point of the screen: each packet as the panel reads it.
void touch_at(double px, double py)
{
    // The panel is read anew for each packet, so with noise the readings of one tap differ
    // slightly, the release included. The readings are clamped to the protocol's largest raw
    // value.
    auto send_read = [&](bool touched) {
        auto [rx, ry] = panel.read(px, py, protocol_info(protocol).max_raw);
        last = {touched, rx, ry};
        send(encode_sample(protocol, last));
    };
    send_read(true);
    for (int t = 0; t < 20; t += 10) {
        pause_ms(10);
        send_read(true);
    }
    send_read(false);
}

std::vector<uint8_t> garbage()
{
    // Bytes that cannot start a packet, then a packet cut short.
    std::vector<uint8_t> g = {0x00, 0x13, 0x7F, 0x2A, 0x41, 0x54, 0x0D, 0x0A};
    std::vector<uint8_t> p = encode_sample(protocol, {true, 1234, 2345});
    // Takes the first three bytes, so an encoded packet must be at least that long.
    g.insert(g.end(), p.begin(), p.begin() + 3);
    if (protocol == Protocol::framed10) {
        p.back() ^= 0x5A;  // and a whole frame with a wrong checksum
        g.insert(g.end(), p.begin(), p.end());
    }
    return g;
}

// Tests every 2 ms and once more at the end, so a timeout of 0 still gives one test.
bool wait_for(bool (*pred)(), long timeout_ms)
{
    for (long t = 0; t < timeout_ms; t += 2) {
        if (pred())
            return true;
        pause_ms(2);
    }
    return pred();
}

// Exclusive mode belongs to the terminal and not to one descriptor, so our own slave end shows
// when a reader has set it with TIOCEXCL. A reader that only opens the line is not noticed.
bool line_taken()
{
    int excl = 0;
    return ioctl(line.slave, TIOCGEXCL, &excl) == 0 && excl;
}

// Counts the bytes waiting in the slave's input. Zero means that the reader has taken them, not
// that it has acted on them yet.
bool line_drained()
{
    int n = 0;
    return ioctl(line.slave, FIONREAD, &n) == 0 && n == 0;
}

// panel's words: each part named, then its values; all or nothing.
void set_panel(const std::vector<std::string>& w)
{
    // The copy takes the random generator along, so without "seed" the noise goes on from where it
    // was. Parsing starts at word 1, after the command's name.
    PanelModel p = panel;
    const size_t end = read_panel_parts(w, 1, &p);
    if (end < w.size())
        throw std::runtime_error("panel has no part '" + w[end] + "'");
    panel = p;
}

// Base 10 and the whole word: "12x" and "0x10" are refused, and so is a value too large for long.
long number(const std::string& s)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || errno == ERANGE)
        throw std::runtime_error("bad number '" + s + "'");
    return v;
}

// Runs one command and returns when it has been played out in full. The list must not be empty,
// since w[0] is the command; bad input throws, and the caller decides whether to go on.
void run(const std::vector<std::string>& w)
{
    // Counts arguments without the command word, so need(2) wants three words.
    auto need = [&](size_t n) {
        if (w.size() < n + 1)
            throw std::runtime_error(w[0] + " needs " + std::to_string(n) + " argument(s)");
    };
    // The default serves optional arguments only; for required ones need() has already made sure
    // that the word is there.
    auto n = [&](size_t i, long dflt) { return i < w.size() ? number(w[i]) : dflt; };
    const std::string& c = w[0];
    if (c == "down" || c == "move") {
        need(2);
        packet(true, static_cast<int>(n(1, 0)), static_cast<int>(n(2, 0)));
    } else if (c == "up") {
        packet(false, last.x, last.y);
    } else if (c == "tap") {
        need(2);
        tap(static_cast<int>(n(1, 0)), static_cast<int>(n(2, 0)));
    } else if (c == "doubletap") {
        need(2);
        tap(static_cast<int>(n(1, 0)), static_cast<int>(n(2, 0)));
        pause_ms(60);
        tap(static_cast<int>(n(1, 0)), static_cast<int>(n(2, 0)));
    } else if (c == "drag") {
        need(4);
        // All numbers are read before the first packet, so a bad one cannot leave a finger down
        // halfway through a drag.
        long x1 = n(1, 0), y1 = n(2, 0), x2 = n(3, 0), y2 = n(4, 0), steps = n(5, 10);
        if (steps < 1)
            throw std::runtime_error("drag needs at least one step");
        packet(true, static_cast<int>(x1), static_cast<int>(y1));
        for (long i = 1; i <= steps; ++i) {
            pause_ms(10);
            // Multiplying before dividing keeps the steps even and ends exactly on the target: 0
            // to 100 in 3 steps gives 33, 66, 100.
            packet(true, static_cast<int>(x1 + (x2 - x1) * i / steps), static_cast<int>(y1 + (y2 - y1) * i / steps));
        }
        packet(false, static_cast<int>(x2), static_cast<int>(y2));
    } else if (c == "panel") {
        set_panel(w);
    } else if (c == "touch") {
        need(2);
        touch_at(panel_number(w[1]), panel_number(w[2]));
    } else if (c == "garbage") {
        send(garbage());
    } else if (c == "bytes") {
        std::vector<uint8_t> b;
        // The bytes are sent only once all words have been parsed, so a bad one sends nothing.
        for (size_t i = 1; i < w.size(); ++i) {
            char* end = nullptr;
            long v = strtol(w[i].c_str(), &end, 16);
            if (w[i].empty() || *end || v < 0 || v > 255)
                throw std::runtime_error("bad byte '" + w[i] + "'");
            b.push_back(static_cast<uint8_t>(v));
        }
        send(b);
    } else if (c == "wait") {
        need(1);
        pause_ms(n(1, 0));
    } else if (c == "wait-open") {
        if (!wait_for(line_taken, n(1, 10000)))
            throw std::runtime_error("no reader opened " + line.path);
    } else if (c == "sync") {
        if (!wait_for(line_drained, n(1, 10000)))
            throw std::runtime_error("the reader did not take the bytes");
    } else if (c == "hangup") {
        need(1);
        // Closing both ends is what the reader sees as the adapter going away; one end left open
        // would keep the terminal alive.
        close_line();
        pause_ms(n(1, 0));
        // No later command could work without a line, so this ends the program rather than
        // answering an error.
        if (!open_line())
            die(std::string("cannot open a new terminal: ") + strerror(errno));
        // The new terminal may have another name, while a link keeps its path, so the link is
        // printed when there is one.
        printf("path %s\n", link_path.empty() ? line.path.c_str() : link_path.c_str());
    } else {
        throw std::runtime_error("unknown command '" + c + "'");
    }
}

// Splits argv-style commands at each command word.
std::vector<std::vector<std::string>> split(const std::vector<std::string>& args)
{
    // Must hold every command that run() knows: one left out would be taken as an argument of the
    // command before it.
    static const char* const words[] = {"down",  "move", "up",        "tap",  "doubletap", "drag",  "garbage",
                                        "bytes", "wait", "wait-open", "sync", "hangup",    "panel", "touch"};
    std::vector<std::vector<std::string>> out;
    for (const std::string& a : args) {
        bool word = false;
        for (const char* w : words)
            word = word || a == w;
        // "tap 10 20 wait 5" becomes {tap, 10, 20} and {wait, 5}. The first word opens a command
        // even when unknown, so that run() can refuse it by name.
        if (word || out.empty())
            out.push_back({a});
        else
            out.back().push_back(a);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(usage_text, stdout);
            return 0;
        }
        if ((a == "--protocol" || a == "--speed" || a == "--link") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--protocol") {
                const ProtocolInfo* p = find_protocol(v);
                if (!p)
                    die("unknown protocol '" + v + "'");
                protocol = p->protocol;
            } else if (a == "--speed") {
                baud = atoi(v.c_str());
                // atoi gives 0 for a word that is no number, which the lower limit refuses. The
                // limit also keeps send() from dividing by zero.
                if (baud < 50 || baud > 4000000)
                    die("bad speed '" + v + "'");
            } else {
                link_path = v;
            }
            continue;
        }
        args.push_back(a);
    }
    // With the signal ignored, output to a closed pipe fails as a write error and does not kill
    // the program before close_line() has removed the link.
    signal(SIGPIPE, SIG_IGN);
    if (!open_line())
        die(std::string("cannot open a pseudo-terminal: ") + strerror(errno));
    printf("%s\n", link_path.empty() ? line.path.c_str() : link_path.c_str());
    // A pipe is fully buffered, and whoever started the program needs the path before it can open
    // the line.
    fflush(stdout);

    int rc = 0;
    // Commands from the arguments stop at the first error and give exit status 1. Those from
    // standard input answer the error and go on, and the status stays 0.
    if (!args.empty()) {
        try {
            for (const auto& cmd : split(args))
                run(cmd);
        } catch (const std::exception& e) {
            fprintf(stderr, "vlx_touchctl: %s\n", e.what());
            rc = 1;
        }
    } else {
        std::string text;
        while (std::getline(std::cin, text)) {
            std::istringstream in(text);
            std::vector<std::string> w;
            for (std::string t; in >> t;)
                w.push_back(t);
            // A blank line gets no answer at all, so a caller must not wait for one.
            if (w.empty())
                continue;
            try {
                run(w);
                printf("ok\n");
            } catch (const std::exception& e) {
                printf("error: %s\n", e.what());
            }
            // The caller waits for this answer before its next command, so it cannot stay in the
            // buffer; a "path" line from hangup goes out with it.
            fflush(stdout);
        }
    }
    close_line();
    return rc;
}
