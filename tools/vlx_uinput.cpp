// vlx_uinput: a stand-in kernel touch screen. It makes a uinput device
// (multi-touch slots, BTN_TOUCH, INPUT_PROP_DIRECT), prints its event node,
// and plays touches there. Needs write access to /dev/uinput.

#include "panel_model.h"
#include "uinput_touch.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const usage_head = "usage: vlx_uinput [--name NAME] [--no-direct] [--max N] [COMMAND...]\n"
                               "Makes a touch screen through /dev/uinput (axes 0..N, default 4095), prints its\n"
                               "event node on the first line, then runs the commands; with none, reads one\n"
                               "command a line from standard input and answers each with \"ok\" or \"error: ...\".\n"
                               "--no-direct leaves out INPUT_PROP_DIRECT (a device that is no touch screen).\n"
                               "Coordinates are raw readings, but for touch: a point of the screen read through\n"
                               "the panel (at first: none, scale 1 1).\n";

// Splits the time into whole seconds and the rest in nanoseconds, as nanosleep wants tv_nsec below
// one second: 1500 ms becomes 1 s and 500000000 ns.
void pause_ms(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// What a script plays on: the device (none while the script is checked),
// and the panel behind the screen for touch.
struct Script {
    // Not owned: main keeps the device in a unique_ptr and lends it here.
    UinputTouch* touch = nullptr;
    int max = 4095;
    // Kept from one command to the next, so a panel command shapes the touch commands that follow
    // it.
    PanelModel panel;
};

// A command of whole numbers (argc of them, for run), or of other words
// (words: takes them from the index after the name, runs them when the
// script has a device, and returns the index after them).
struct Command {
    const char* name;
    const char* args;
    const char* help;
    // Read by run_one only for entries that have run; an entry with words counts its own
    // arguments.
    size_t argc;
    std::function<void(UinputTouch&, const std::vector<int>&)> run;
    // When set, this is used instead of run, which is then nullptr. The index returned must lie
    // past the words taken, as main's loops go on from there.
    std::function<size_t(Script&, const std::vector<std::string>&, size_t)> words;
};

const std::vector<Command> commands = {
    {"down", "SLOT X Y", "a finger down in SLOT", 3, [](UinputTouch& t, const auto& a) { t.down(a[0], a[1], a[2]); }},
    {"move", "SLOT X Y", "the finger of SLOT moves", 3,
     [](UinputTouch& t, const auto& a) { t.move(a[0], a[1], a[2]); }},
    {"up", "SLOT", "the finger of SLOT goes", 1, [](UinputTouch& t, const auto& a) { t.up(a[0]); }},
    {"tap", "X Y", "down and up in slot 0", 2, [](UinputTouch& t, const auto& a) { t.tap(a[0], a[1]); }},
    {"drag", "X1 Y1 X2 Y2 STEPS", "down, STEPS moves 10 ms apart, up", 5,
     [](UinputTouch& t, const auto& a) {
         // The whole drag stays in slot 0.
         t.down(0, a[0], a[1]);
         for (int i = 1; i <= a[4]; ++i) {
             pause_ms(10);
             // Each point is worked out from the start, not from the previous point, so rounding
             // does not add up. From 100 to 200 in 3 steps gives 133, 166 and 200: the last step
             // lands on the end point. The division relies on run_one having refused STEPS below
             // 1.
             t.move(0, a[0] + (a[2] - a[0]) * i / a[4], a[1] + (a[3] - a[1]) * i / a[4]);
         }
         t.up(0);
     }},
    {"wait", "MS", "pause", 1, [](UinputTouch&, const auto& a) { pause_ms(a[0]); }},
    {"panel", "PART...", "the panel behind the screen, for touch; parts not named stay", 0, nullptr,
     [](Script& s, const std::vector<std::string>& w, size_t i) { return read_panel_parts(w, i, &s.panel); }},
    {"touch", "PX PY", "tap at the screen point (PX,PY) through the panel", 2, nullptr,
     [](Script& s, const std::vector<std::string>& w, size_t i) {
         if (i + 1 >= w.size())
             throw std::invalid_argument("touch needs PX PY");
         // Parsed before the device is looked at, so the checking pass reads these words too.
         const double px = panel_number(w[i]), py = panel_number(w[i + 1]);
         if (s.touch) {
             auto [rx, ry] = s.panel.read(px, py, s.max);
             s.touch->tap(rx, ry);
         }
         return i + 2;
     }},
};

void usage(FILE* f)
{
    // The command list comes from the table, so a new entry there shows up in the help by itself.
    fputs(usage_head, f);
    for (const Command& c : commands)
        fprintf(f, "  %-6s %-18s %s\n", c.name, c.args, c.help);
    fprintf(f,
            "PART of the panel: %s\n"
            "  a point (PX,PY) of the screen reads as scale * rotate(PX + tan(skew) * PY, PY) + offset,\n"
            "  rotated about the screen's origin, each axis then off by up to N raw units at random\n",
            PANEL_PARTS);
}

// Runs words[i...] as one command (with no device: only checks it);
// returns the index after it. Throws std::invalid_argument (or
// std::runtime_error) saying what is wrong with it.
size_t run_one(Script& script, const std::vector<std::string>& words, size_t i)
{
    UinputTouch* t = script.touch;
    for (const Command& c : commands) {
        if (words[i] != c.name)
            continue;
        // Tested before argc, because such an entry parses its own words.
        if (c.words)
            return c.words(script, words, i + 1);
        // The last argument sits at i + argc and must exist: "down 0 5" has 3 words, and 0 + 3 >=
        // 3 refuses it.
        if (i + c.argc >= words.size())
            throw std::invalid_argument(std::string(c.name) + " needs " + c.args);
        std::vector<int> args;
        for (size_t k = 1; k <= c.argc; ++k) {
            size_t used = 0;
            const std::string& w = words[i + k];
            int v = 0;
            try {
                v = std::stoi(w, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stoi stops at the first character that doesn't fit, so "12x" gives used = 2 against
            // a size of 3 and is refused. Text without a number, or out of int's range, throws and
            // leaves used at 0.
            if (used == 0 || used != w.size())
                throw std::invalid_argument("bad number '" + w + "'");
            args.push_back(v);
        }
        if (std::string(c.name) == "drag" && args[4] <= 0)
            throw std::invalid_argument("STEPS must be at least 1");
        // Reached only after all the argument checks, so the pass without a device reports the
        // same mistakes as the real one.
        if (t)
            c.run(*t, args);
        return i + 1 + c.argc;
    }
    throw std::invalid_argument("unknown command '" + words[i] + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    UinputTouch::Options o;
    int i = 1;
    // Options come first: the first word not taken as one ends the loop and starts the script. A
    // --name or --max with no value after it also ends up there, and is then refused as an unknown
    // command.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--no-direct") {
            o.direct = false;
        } else if ((a == "--name" || a == "--max") && i + 1 < argc) {
            if (a == "--name")
                o.name = argv[++i];
            else
                o.max = atoi(argv[++i]);
        } else {
            break;
        }
    }
    // the whole script is checked before the device is made
    std::vector<std::string> words(argv + i, argv + argc);
    try {
        // Has a panel of its own, so panel commands met while checking leave the real script's
        // panel untouched.
        Script check{nullptr, o.max, {}};
        for (size_t k = 0; k < words.size();)
            k = run_one(check, words, k);
    } catch (const std::exception& e) {
        fprintf(stderr, "vlx_uinput: %s\n", e.what());
        usage(stderr);
        return 1;
    }
    std::unique_ptr<UinputTouch> t;
    Script script;
    try {
        t = std::make_unique<UinputTouch>(o);
        script.touch = t.get();
        script.max = o.max;
        printf("%s\n", t->node().c_str());
        // Flushed at once so that a program reading through a pipe learns the node before the
        // touches are played.
        fflush(stdout);
        for (size_t k = 0; k < words.size();)
            k = run_one(script, words, k);
    } catch (const std::exception& e) {
        fprintf(stderr, "vlx_uinput: %s\n", e.what());
        return 1;
    }
    if (!words.empty())
        return 0;
    std::string line;
    // The same Script serves every line, so a panel set on one line holds for touches on later
    // ones. End of input ends the program.
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;)
            w.push_back(s);
        // Blank lines get no answer, neither "ok" nor an error.
        if (w.empty())
            continue;
        try {
            size_t k = run_one(script, w, 0);
            // run_one stops after one command: "up 0 up 1" returns 2 of 4 words, which is answered
            // with an error.
            if (k != w.size())
                throw std::invalid_argument("one command a line");
            printf("ok\n");
        } catch (const std::exception& e) {
            printf("error: %s\n", e.what());
        }
        // Whoever sends the commands may wait for each answer before the next line, so it can't
        // stay in the buffer.
        fflush(stdout);
    }
    return 0;
}
