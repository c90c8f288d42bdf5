// The settings reader on any bytes: no crash; the same result however the
// text is cut; the C library's "%d" reading wherever the numbers fit 32
// bits; and what a save writes, a load reads back.
#include "configure.h"
#include "settings_text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ConfigData sentinel()
{
    ConfigData d;
    int32_t f[CONFIG_FIELD_COUNT];
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        f[i] = -7000 - i;
    std::memcpy(&d, f, sizeof d);
    return d;
}

bool same(const ConfigData& a, const ConfigData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "settings_fuzz: %s\n", what);
        std::abort();
    }
}

// A run of ten digits may leave 32 bits, where "%d" is undefined.
bool numbers_fit(const uint8_t* data, size_t size)
{
    size_t run = 0;
    bool leading_zero = true;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] >= '0' && data[i] <= '9') {
            if (leading_zero && data[i] == '0')
                continue;
            leading_zero = false;
            if (++run >= 10)
                return false;
        } else {
            run = 0;
            leading_zero = true;
        }
    }
    return true;
}

ConfigData libc_reading(const uint8_t* data, size_t size)
{
    ConfigData d = sentinel();
    std::string copy(reinterpret_cast<const char*>(data), size);
    copy += '\0';  // fmemopen wants a size > 0; a zero byte stops %d like the end
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    int32_t* fields = &d.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        if (std::fscanf(f, "%d", &fields[i]) != 1)
            break;
    std::fclose(f);
    return d;
}

char temp_dir[] = "/tmp/vlx-fuzz.XXXXXX";

void remove_temp()
{
    unlink((std::string(temp_dir) + "/velmorax.conf").c_str());
    rmdir(temp_dir);
}

std::string temp_file()
{
    if (!mkdtemp(temp_dir))
        std::abort();
    std::atexit(remove_temp);
    return std::string(temp_dir) + "/velmorax.conf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    ConfigData whole = sentinel();
    const int count = parse_settings(text, size, &whole);
    check(count >= 0 && count <= CONFIG_FIELD_COUNT, "count out of range");

    const size_t cut = size ? data[0] % (size + 1) : 0;
    SettingsReader pieces;
    pieces.feed(text, cut);
    pieces.feed(text + cut, size - cut);
    ConfigData cut_result = sentinel();
    check(pieces.finish(&cut_result) == count && same(cut_result, whole), "result depends on the cut");

    if (numbers_fit(data, size))
        check(same(libc_reading(data, size), whole), "differs from the C library");

    const std::string written = settings_text(whole);
    ConfigData back = sentinel();
    check(parse_settings(written.data(), written.size(), &back) == CONFIG_FIELD_COUNT && same(back, whole),
          "text round trip");

    static const std::string path = temp_file();
    check(save_setting_to(path.c_str(), whole), "save failed");
    ConfigData loaded = sentinel();
    check(load_setting_from(path.c_str(), &loaded) && same(loaded, whole), "a load after a save differs");
    return 0;
}
