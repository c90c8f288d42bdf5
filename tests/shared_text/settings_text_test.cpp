// The settings file's text: reading twenty integers the "%d" way, writing
// them one per line.
#include "testsupport.h"

#include "settings_text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A record whose every field differs from anything the cases read.
ConfigData sentinel()
{
    // Gives 7000 to 7019 in field order, so a value left in place also tells which field it
    // belongs to: 7004 is the fifth.
    int32_t f[CONFIG_FIELD_COUNT];
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        f[i] = 7000 + i;
    ConfigData d;
    // Relies on ConfigData being CONFIG_FIELD_COUNT int32_t in a row without padding; fields_of
    // makes the same copy the other way.
    std::memcpy(&d, f, sizeof d);
    return d;
}

// As a vector the record compares field by field, and a failed check prints the values instead of
// raw bytes.
std::vector<int32_t> fields_of(const ConfigData& d)
{
    std::vector<int32_t> v(CONFIG_FIELD_COUNT);
    std::memcpy(v.data(), &d, sizeof d);
    return v;
}

// The fields a libc "%d" loop over the same bytes leaves in a sentinel.
std::vector<int32_t> libc_reads(const std::string& text)
{
    std::vector<int32_t> v = fields_of(sentinel());
    // A single blank reads like no text at all: the first conversion meets the end and stores
    // nothing.
    std::string copy = text.empty() ? std::string(" ") : text;  // fmemopen wants a size > 0
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        int value;
        // A mismatch returns 0 and the end of the text EOF, and both end the loop. The field is
        // set only after a whole conversion, so "1 2 -" leaves the third at 7002.
        if (std::fscanf(f, "%d", &value) != 1)
            break;
        v[size_t(i)] = value;
    }
    std::fclose(f);
    return v;
}

// The separator goes between numbers only: numbers(1, 3, " ") is "1 2 3". The last number stays
// open unless the caller adds something after it, which the cases about the end of the text depend
// on.
std::string numbers(int from, int count, const char* sep)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += sep;
        s += std::to_string(from + i);
    }
    return s;
}

struct ParseCase {
    const char* name;
    std::string text;
    // Its size is also the count parse_settings must return, so it may hold no more than
    // CONFIG_FIELD_COUNT values.
    std::vector<int32_t> read;  // the first fields; the rest keep the sentinel
    // C leaves undefined what "%d" stores for a number that does not fit an int, so there is no
    // reading to compare with.
    bool libc_agrees;           // false only where the number is beyond 32 bits
};

const std::vector<ParseCase>& parse_cases()
{
    // The zero byte case passes its length, 6, because a std::string made from the bare literal
    // would end at "1 2". The 300 zeros before 42 show that a number is too big by its value, not
    // by its count of digits, while 400 nines must stop at INT32_MAX without wrapping round.
    static const std::vector<ParseCase> cases = {
        // the defaults are the header's alone; the maker's come from this text
        {"defaults, one per line", settings_text(DefaultConfigData), fields_of(DefaultConfigData), true},
        {"one line",
         numbers(1, 20, " "),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        {"every kind of white space",
         " \t1\r\n2\v3\f4\n\n\n  " + numbers(5, 16, "\t \n") + "\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        {"nineteen numbers",
         numbers(1, 19, "\n") + "\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         true},
        {"word as fifth token", "1\n2\n3\n4\nfive\n6\n7\n8\n", {1, 2, 3, 4}, true},
        {"empty file", "", {}, true},
        {"only white space", " \n\t\n", {}, true},
        {"signs", "-1 +5 -0 +0 -2147483648 2147483647", {-1, 5, 0, 0, INT32_MIN, INT32_MAX}, true},
        {"leading zeros", "007 -0012 000", {7, -12, 0}, true},
        {"a sign ends a number and starts the next", "12-3+4", {12, -3, 4}, true},
        {"letters right after digits", "12abc 5", {12}, true},
        {"hex is decimal zero then a stop", "0x10 5", {0}, true},
        {"a fraction stops at the point", "1.5 2", {1}, true},
        {"sign without digit", "- 5 6", {}, true},
        {"two signs", "--5", {}, true},
        {"sign at the end", "1 2 -", {1, 2}, true},
        {"zero byte", std::string("1 2\0 3", 6), {1, 2}, true},
        {"byte above ascii", "1 \xff 3", {1}, true},
        {"last number without line feed",
         numbers(1, 20, "\n"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        {"more than twenty, then junk",
         numbers(1, 25, " ") + " junk",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        {"junk right after the twentieth",
         numbers(1, 20, " ") + "junk",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        // Beyond 32 bits: the nearest limit, and the reading goes on.
        {"just above the maximum", "2147483648 1", {INT32_MAX, 1}, false},
        {"just below the minimum", "-2147483649 1", {INT32_MIN, 1}, false},
        {"a very long number",
         std::string(400, '9') + " -" + std::string(60, '9') + " 3",
         {INT32_MAX, INT32_MIN, 3},
         false},
        {"long run of zeros is still small", std::string(300, '0') + "42 1", {42, 1}, true},
    };
    return cases;
}

TEST(SettingsText, ReadsLikeDecimalConversions)
{
    for (const ParseCase& c : parse_cases()) {
        SCOPED_TRACE(c.name);
        ConfigData d = sentinel();
        int count = parse_settings(c.text.data(), c.text.size(), &d);
        std::vector<int32_t> want = fields_of(sentinel());
        // Lays the expected numbers over a sentinel: for "12abc 5" that gives 12, 7001, 7002 and
        // so on. A parser that zeroes or fills fields it did not read fails here even if its count
        // is right.
        std::copy(c.read.begin(), c.read.end(), want.begin());
        EXPECT_EQ(count, int(c.read.size()));
        EXPECT_EQ(fields_of(d), want);
        if (c.libc_agrees) {
            EXPECT_EQ(libc_reads(c.text), want) << "differs from the C library's reading";
        }
    }
}

// A file may arrive in pieces, so the reader must carry a sign, a half-read number or a failure
// from one feed to the next. Each case is cut at every place, both ends included, which also feeds
// an empty piece first or last; the 464 bytes of the very long number make 465 cuts.
TEST(SettingsText, ResultDoesNotDependOnWhereTheTextIsCut)
{
    for (const ParseCase& c : parse_cases()) {
        SCOPED_TRACE(c.name);
        ConfigData whole = sentinel();
        int whole_count = parse_settings(c.text.data(), c.text.size(), &whole);
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            SettingsReader r;
            r.feed(c.text.data(), cut);
            r.feed(c.text.data() + cut, c.text.size() - cut);
            // finish() is what completes a number running up to the end of the text, as no later
            // byte closes it. A new sentinel for each cut keeps values of the previous one from
            // hiding a field that was not written.
            ConfigData d = sentinel();
            // ASSERT rather than EXPECT: one broken case would otherwise report hundreds of cuts.
            ASSERT_EQ(r.finish(&d), whole_count) << "cut at " << cut;
            ASSERT_EQ(fields_of(d), fields_of(whole)) << "cut at " << cut;
        }
        // One byte at a time puts a boundary inside every token at once, such as between the "-"
        // and each digit of "-2147483648".
        SettingsReader bytewise;
        for (char ch : c.text)
            bytewise.feed(&ch, 1);
        ConfigData d = sentinel();
        bytewise.finish(&d);
        EXPECT_EQ(fields_of(d), fields_of(whole));
    }
}

TEST(SettingsText, DoneOnlyWhenMoreTextCannotMatter)
{
    struct Row {
        std::string text;
        bool done;
    };
    // There are two ways to be done: twenty numbers with the last one closed, or a byte that
    // cannot be part of a number. Running out of text is neither, since more may follow.
    const Row rows[] = {
        {numbers(1, 20, "\n") + "\n", true},  // the line feed ends the twentieth
        {numbers(1, 20, "\n"), false},        // "20" could still go on: "201"
        {"1 2 x", true},                      // failed: nothing later counts
        {"1 2 ", false},
        {"", false},
    };
    for (const Row& r : rows) {
        SettingsReader reader;
        reader.feed(r.text.data(), r.text.size());
        EXPECT_EQ(reader.done(), r.done) << r.text;
    }
}

TEST(SettingsText, WritesPlainDecimalOnePerLine)
{
    struct Row {
        const char* name;
        ConfigData data;
        std::string text;
    };
    // Values go in by the order of declaration, so this row pins which line each field is written
    // to; the first -1 is x, at index 15.
    const ConfigData live = {812, 233, 871, 209, 1, 0, 0, 1, 25, 400, 880, 200, 1, 0, 1, -1, -1, 1, 0, 0};
    // Named fields check the order from the other side: MaximumX and MinimumX must come out on the
    // first two lines and button on the twentieth.
    ConfigData limits = {};
    limits.MaximumX = INT32_MAX;
    limits.MinimumX = INT32_MIN;
    limits.button = -10;
    const Row rows[] = {
        {"no position", live, "812\n233\n871\n209\n1\n0\n0\n1\n25\n400\n880\n200\n1\n0\n1\n-1\n-1\n1\n0\n0\n"},
        {"limits", limits, "2147483647\n-2147483648\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n-10\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(settings_text(r.data), r.text);
        // Starts from the sentinel so that equality can come only from fields that were really
        // read back.
        ConfigData back = sentinel();
        EXPECT_EQ(parse_settings(r.text.data(), r.text.size(), &back), CONFIG_FIELD_COUNT);
        EXPECT_EQ(fields_of(back), fields_of(r.data));
    }
    // the longest text fits the buffer the file functions use
    ConfigData widest;
    // INT32_MIN is the widest value: "-2147483648" is 11 characters, 12 with its line feed, and
    // twenty of them make 240. The check is for equality, so a new field or a longer separator
    // means changing SETTINGS_TEXT_MAX too.
    std::vector<int32_t> mins(CONFIG_FIELD_COUNT, INT32_MIN);
    std::memcpy(&widest, mins.data(), sizeof widest);
    EXPECT_EQ(settings_text(widest).size(), SETTINGS_TEXT_MAX);
}

// Looks at the globals as they stand when it runs, so a test in the same program that changes them
// without putting them back would make this one fail.
TEST(SettingsText, GlobalsStartAsDocumented)
{
    EXPECT_EQ(fields_of(MainConfigData), fields_of(DefaultConfigData));
    EXPECT_EQ(fields_of(TempConfigData), std::vector<int32_t>(CONFIG_FIELD_COUNT, 0));
    const PortConfigData zero = {};
    EXPECT_EQ(std::memcmp(&MainPortConfigData, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&TempPortConfigData, &zero, sizeof zero), 0);
    // Copied into strings so that the comparison is of the text and not of pointers; the list must
    // have at least four entries.
    const std::vector<std::string> bauds(BaudList, BaudList + 4);
    EXPECT_EQ(bauds, (std::vector<std::string>{"2400", "9600", "14400", "19200"}));
}

}  // namespace
