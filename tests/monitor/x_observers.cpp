#include "x_observers.h"

#include <cstring>

namespace vlxtest {

BellWatcher::BellWatcher()
{
    if (!bells_.ok())
        ADD_FAILURE() << bells_.error();
}

PointerRecorder::PointerRecorder()
{
    if (!rec_.ok())
        ADD_FAILURE() << rec_.error();
}

bool PointerRecorder::wait_buttons(size_t n, int timeout_ms)
{
    return wait_until([&] { return buttons().size() >= n; }, timeout_ms);
}

MonitorThread::MonitorThread(const std::string& path, bool poll_only) : path_(path)
{
    // as vlx_app's main leaves it: loaded before the monitor starts
    MainConfigData = DefaultConfigData;
    opts_.settings_path = path_.c_str();
    opts_.poll_only = poll_only;
    monitor_ = std::make_unique<TouchMonitor>(opts_);
    EXPECT_TRUE(monitor_->connected());
    thread_ = std::thread([this] { monitor_->run(); });
    EXPECT_TRUE(wait_until([&] { return monitor_->started(); })) << "the monitor did not start";
}

MonitorThread::~MonitorThread()
{
    // run() returns only after stop(), so joining first would wait forever.
    monitor_->stop();
    thread_.join();
}

bool settled(const std::string& path, int timeout_ms)
{
    return wait_until(
        [&] {
            auto want = parse_config_file(path);
            ConfigData got = main_config_snapshot();
            return want && memcmp(&*want, &got, sizeof got) == 0;
        },
        timeout_ms);
}

bool touchsim(const std::string& settings, std::vector<std::string> args)
{
    std::vector<std::string> argv = {tool_path("vlx_touchsim")};
    if (!settings.empty()) {
        argv.push_back("--settings");
        argv.push_back(settings);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    Process p(argv);
    auto rc = p.wait_exit(20000);
    // An empty result means the tool was still running after 20 s; it compares unequal to 0 and so
    // fails too.
    if (rc != 0)
        ADD_FAILURE() << "vlx_touchsim failed (" << (rc ? std::to_string(*rc) : "running") << "): " << p.err();
    return rc == 0;
}

ConfigData sound_settings(int32_t tone, int32_t duration)
{
    ConfigData d = DefaultConfigData;
    d.Sound = 1;
    d.Sound_Tone = tone;
    d.Sound_Duration = duration;
    return d;
}

}  // namespace vlxtest
