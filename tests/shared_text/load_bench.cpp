// Prints the cost of one load of the settings file: the library's loader
// against the stream form (fopen, twenty "%d" conversions, fclose).
// Run on demand: settings_load_bench [LOADS]
#include "configure.h"
#include "settings_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void load_with_stream(const char* path, ConfigData* data)
{
    FILE* f = std::fopen(path, "r");
    if (!f)
        return;
    int32_t* fields = &data->MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        if (std::fscanf(f, "%d", &fields[i]) != 1)
            break;
    std::fclose(f);
}

template <typename F> double micros_per_call(long loads, F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < loads; ++i)
        f();
    std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    return d.count() / double(loads);
}

}  // namespace

int main(int argc, char** argv)
{
    long loads = argc > 1 ? std::atol(argv[1]) : 200000;
    char dir[] = "/tmp/vlx-bench.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string path = std::string(dir) + "/velmorax.conf";
    ConfigData live = DefaultConfigData;
    live.x = 517;
    live.y = 384;
    save_setting_to(path.c_str(), live);

    ConfigData d = {};
    // alternate the two, twice, so neither profits from going first
    double ours = 0, stream = 0;
    for (int round = 0; round < 2; ++round) {
        ours += micros_per_call(loads, [&] { load_setting_from(path.c_str(), &d); });
        stream += micros_per_call(loads, [&] { load_with_stream(path.c_str(), &d); });
    }
    std::printf("settings file load, %ld loads each:\n", 2 * loads);
    std::printf("  load_setting_from     %.2f us\n", ours / 2);
    std::printf("  fopen/fscanf/fclose   %.2f us\n", stream / 2);
    unlink(path.c_str());
    rmdir(dir);
    return 0;
}
