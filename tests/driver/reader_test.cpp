// The readers over real descriptors: kernel input events over a pipe and a
// socketpair (the same records a device hands out), and the serial line on
// a pseudo-terminal.
#include "evdev_device.h"
#include "serial.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

// The braces zero the record, its time included, so the tests depend on type, code and value
// alone.
input_event ev(uint16_t type, uint16_t code, int32_t value)
{
    input_event e{};
    e.type = type, e.code = code, e.value = value;
    return e;
}
input_event syn()
{
    return ev(EV_SYN, SYN_REPORT, 0);
}

// A channel standing in for a device: the reader gets r, the test writes records into w. Both
// descriptors belong to this object, though a test may close w itself to produce an end of file.
struct Pipe {
    int r = -1, w = -1;
    explicit Pipe(bool socket)
    {
        int fds[2];
        if (socket) {
            // EXPECT, because the fatal ASSERT macros return from the function and cannot be used
            // in a constructor.
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        } else {
            EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        }
        r = fds[0], w = fds[1];
        // Without this a read on the drained channel would block for good, as the writer in the
        // same thread is still open. Now it fails with EAGAIN and the reader can return.
        fcntl(r, F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        close(r);
        // A test that has closed the writing end sets w to -1, so the descriptor is not closed
        // twice.
        if (w >= 0)
            close(w);
    }
    // With a cut the first cut bytes are written and the rest is left for the caller to send. A
    // cut of 0, or one at or past the end, sends everything.
    void send(const std::vector<input_event>& evs, size_t cut = 0)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(evs.data());
        size_t n = evs.size() * sizeof(input_event);
        if (cut == 0 || cut >= n) {
            ASSERT_EQ(write(w, p, n), static_cast<ssize_t>(n));
            return;
        }
        ASSERT_EQ(write(w, p, cut), static_cast<ssize_t>(cut));
    }
};

TEST(EvdevReader, SequencesGiveTheirSamples)
{
    struct Case {
        const char* what;
        std::vector<input_event> events;
        std::vector<RawSample> expected;
    };
    // Samples come at SYN_REPORT, and values not sent again are carried over: the first case lifts
    // at {110, 200} though its last frame has no position. After SYN_DROPPED the 999 and the lift
    // are ignored, so the touch is still down at 10 when 20 arrives. In the multi-touch case the
    // 900 and 950 of slot 1 leave no trace in the expected samples.
    const Case cases[] = {
        {"single touch: press, move, lift",
         {ev(EV_ABS, ABS_X, 100), ev(EV_ABS, ABS_Y, 200), ev(EV_KEY, BTN_TOUCH, 1), syn(), ev(EV_ABS, ABS_X, 110),
          syn(), ev(EV_KEY, BTN_TOUCH, 0), syn()},
         {{true, 100, 200}, {true, 110, 200}, {false, 110, 200}}},
        {"a frame that changes nothing gives nothing",
         {ev(EV_KEY, BTN_TOUCH, 1), ev(EV_ABS, ABS_X, 5), syn(), ev(EV_ABS, ABS_X, 5), syn(), syn()},
         {{true, 5, 0}}},
        {"motion while untouched (hover) is no sample", {ev(EV_ABS, ABS_X, 5), syn(), ev(EV_ABS, ABS_Y, 9), syn()}, {}},
        {"multi-touch: the first slot is the touch, other slots are ignored",
         {ev(EV_ABS, ABS_MT_SLOT, 0),
          ev(EV_ABS, ABS_MT_TRACKING_ID, 7),
          ev(EV_ABS, ABS_MT_POSITION_X, 300),
          ev(EV_ABS, ABS_MT_POSITION_Y, 400),
          ev(EV_KEY, BTN_TOUCH, 1),
          ev(EV_ABS, ABS_X, 300),
          ev(EV_ABS, ABS_Y, 400),
          syn(),
          ev(EV_ABS, ABS_MT_SLOT, 1),
          ev(EV_ABS, ABS_MT_TRACKING_ID, 8),
          ev(EV_ABS, ABS_MT_POSITION_X, 900),
          ev(EV_ABS, ABS_MT_POSITION_Y, 900),
          syn(),
          ev(EV_ABS, ABS_MT_SLOT, 0),
          ev(EV_ABS, ABS_MT_POSITION_X, 320),
          syn(),
          ev(EV_ABS, ABS_MT_SLOT, 1),
          ev(EV_ABS, ABS_MT_POSITION_X, 950),
          syn(),
          ev(EV_ABS, ABS_MT_SLOT, 0),
          ev(EV_ABS, ABS_MT_TRACKING_ID, -1),
          ev(EV_KEY, BTN_TOUCH, 0),
          syn()},
         {{true, 300, 400}, {true, 320, 400}, {false, 320, 400}}},
        {"multi-touch without ABS_X: slot 0 positions",
         {ev(EV_ABS, ABS_MT_POSITION_X, 11), ev(EV_ABS, ABS_MT_POSITION_Y, 22), ev(EV_KEY, BTN_TOUCH, 1), syn()},
         {{true, 11, 22}}},
        {"SYN_DROPPED: everything up to the next report is dropped, later frames count",
         {ev(EV_KEY, BTN_TOUCH, 1), ev(EV_ABS, ABS_X, 10), syn(), ev(EV_SYN, SYN_DROPPED, 0), ev(EV_ABS, ABS_X, 999),
          ev(EV_KEY, BTN_TOUCH, 0), syn(), ev(EV_ABS, ABS_X, 20), syn(), ev(EV_KEY, BTN_TOUCH, 0), syn()},
         {{true, 10, 0}, {true, 20, 0}, {false, 20, 0}}},
        {"a frame that lifts somewhere else: the move there, then the lift",
         {ev(EV_ABS, ABS_X, 100), ev(EV_ABS, ABS_Y, 100), ev(EV_KEY, BTN_TOUCH, 1), syn(), ev(EV_ABS, ABS_X, 700),
          ev(EV_ABS, ABS_Y, 500), ev(EV_KEY, BTN_TOUCH, 0), syn()},
         {{true, 100, 100}, {true, 700, 500}, {false, 700, 500}}},
        {"multi-touch, lifted after lost events: the slot ends without a position, the pointer axes have it",
         {ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, 1), ev(EV_ABS, ABS_MT_POSITION_X, 100),
          ev(EV_ABS, ABS_MT_POSITION_Y, 100), ev(EV_KEY, BTN_TOUCH, 1), ev(EV_ABS, ABS_X, 100), ev(EV_ABS, ABS_Y, 100),
          syn(), ev(EV_ABS, ABS_MT_TRACKING_ID, -1), ev(EV_KEY, BTN_TOUCH, 0), ev(EV_ABS, ABS_X, 700),
          ev(EV_ABS, ABS_Y, 500), syn()},
         {{true, 100, 100}, {true, 700, 500}, {false, 700, 500}}},
    };
    for (bool socket : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (socket ? " (socketpair)" : " (pipe)"));
            Pipe p(socket);
            p.send(c.events);
            EvdevDecoder dec;
            std::vector<RawSample> out;
            std::vector<uint8_t> partial;
            // True while the writer is open: having nothing more to read for now is not the end of
            // the device.
            EXPECT_TRUE(read_events(p.r, dec, out, partial));
            EXPECT_EQ(out, c.expected);
            EXPECT_TRUE(partial.empty());
        }
    }
}

TEST(EvdevReader, ARecordCutByThePipeIsKeptForTheNextRead)
{
    Pipe p(false);
    std::vector<input_event> evs = {ev(EV_KEY, BTN_TOUCH, 1), ev(EV_ABS, ABS_X, 42), syn()};
    // One whole record and five bytes of the second. With 24-byte records that is 29 of 72 bytes,
    // leaving 43 for the second write.
    const size_t cut = sizeof(input_event) + 5;
    p.send(evs, cut);
    EvdevDecoder dec;
    std::vector<RawSample> out;
    std::vector<uint8_t> partial;
    ASSERT_TRUE(read_events(p.r, dec, out, partial));
    // The touch has been decoded but its report has not come, so there is no sample yet. The same
    // decoder and the same partial buffer must go into the next call: one holds the touch, the
    // other the five bytes.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(partial.size(), 5u);
    const auto* rest = reinterpret_cast<const uint8_t*>(evs.data()) + cut;
    ASSERT_EQ(write(p.w, rest, evs.size() * sizeof(input_event) - cut),
              static_cast<ssize_t>(evs.size() * sizeof(input_event) - cut));
    ASSERT_TRUE(read_events(p.r, dec, out, partial));
    EXPECT_EQ(out, (std::vector<RawSample>{{true, 42, 0}}));
    // the writer goes: end of file, reported as such
    close(p.w);
    p.w = -1;
    // A read that returns 0 leaves errno alone, so a leftover value is planted here. Finding 0
    // afterwards shows that read_events sets it itself, which lets a caller tell end of file from
    // an error.
    errno = 123;
    EXPECT_FALSE(read_events(p.r, dec, out, partial));
    EXPECT_EQ(errno, 0);
}

TEST(EvdevReader, AStateAtOpenGivesNoSampleButItsMovesAndLiftDo)
{
    struct Case {
        const char* what;
        EvdevState st;
        std::vector<input_event> events;
        std::vector<RawSample> expected;
    };
    EvdevState touched;
    touched.touched = true, touched.x = 300, touched.y = 400;
    // The slot's position differs from the pointer axes, so it is visible which one is used: a
    // move of Y alone to 450 must give X 310, not 300.
    EvdevState mt = touched;
    mt.has_slot0 = true, mt.slot0_x = 310, mt.slot0_y = 410;
    const Case cases[] = {
        {"a touch in progress: its move and lift",
         touched,
         {ev(EV_ABS, ABS_X, 320), syn(), ev(EV_KEY, BTN_TOUCH, 0), syn()},
         {{true, 320, 400}, {false, 320, 400}}},
        {"a touch in progress that lifts where it is", touched, {ev(EV_KEY, BTN_TOUCH, 0), syn()}, {{false, 300, 400}}},
        {"multi-touch: slot 0 as the state has it",
         mt,
         {ev(EV_ABS, ABS_MT_POSITION_Y, 450), syn()},
         {{true, 310, 450}}},
        {"nothing down: a hover is nothing", EvdevState{}, {ev(EV_ABS, ABS_X, 5), syn()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EvdevDecoder dec;
        // Seeding comes before the first event and takes no output vector. It gives later frames
        // something to compare with, so a lone lift yields {false, 300, 400} instead of a lift at
        // 0, 0.
        dec.seed(c.st);
        std::vector<RawSample> out;
        for (const input_event& e : c.events)
            dec.feed(e, out);
        EXPECT_EQ(out, c.expected);
    }
}

// A pseudo-terminal whose terminal side the reader opens by path.
struct Pty {
    int master = -1;
    std::string path;
    Pty()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        // The terminal side cannot be opened until it has been granted and unlocked, so both calls
        // come before the path is handed out.
        grantpt(master);
        unlockpt(master);
        // ptsname returns a static buffer that a later call may overwrite; the string keeps a
        // copy.
        path = ptsname(master);
    }
    ~Pty() { close(master); }
};

TEST(SerialPort, OpensRawExclusiveAtTheSpeed)
{
    for (const char* baud : {"2400", "9600", "14400", "19200"}) {
        SCOPED_TRACE(baud);
        Pty pty;
        int fd = open_serial(pty.path.c_str(), baud);
        ASSERT_GE(fd, 0) << strerror(errno);
        termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u) << "no parity, one stop bit";
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u) << "bytes as they come";
        int excl = 0;
        ASSERT_EQ(ioctl(fd, TIOCGEXCL, &excl), 0);
        EXPECT_EQ(excl, 1) << "exclusive";
        EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        // every byte value passes unchanged, line ends and flow control bytes included
        const uint8_t bytes[] = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x80};
        ASSERT_EQ(write(pty.master, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
        uint8_t got[16];
        ssize_t n = -1;
        // The descriptor does not block and the bytes may take a moment to cross the
        // pseudo-terminal, so the read is retried for about half a second (500 times 1 ms).
        for (int i = 0; i < 500 && n <= 0; ++i) {
            n = read(fd, got, sizeof got);
            if (n <= 0)
                usleep(1000);
        }
        ASSERT_EQ(n, static_cast<ssize_t>(sizeof bytes));
        EXPECT_EQ(memcmp(got, bytes, sizeof bytes), 0);
        close(fd);
    }
}

TEST(SerialPort, BadSpeedsAndPathsAreRefused)
{
    Pty pty;
    // The path is a good terminal, so the refusal can come from the speed alone. "96OO" has
    // letters O for zeros: a parser that stopped at the first non-digit would take it as 96.
    for (const char* baud : {"", "fast", "96OO", "-9600", "0"}) {
        errno = 0;
        EXPECT_EQ(open_serial(pty.path.c_str(), baud), -1) << baud;
        EXPECT_EQ(errno, EINVAL) << baud;
    }
    EXPECT_EQ(open_serial("/nonexistent/tty", "9600"), -1);
    EXPECT_EQ(errno, ENOENT);
    // This path opens without trouble and fails at the terminal check, hence ENOTTY and not an
    // error from open.
    EXPECT_EQ(open_serial("/dev/null", "9600"), -1) << "not a terminal";
    EXPECT_EQ(errno, ENOTTY);
}

}  // namespace
