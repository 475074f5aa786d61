// The real frame loop at 60 frames per second for ten seconds under the display: the median frame
// period and how far the periods stray from it (99th percentile), against the 16.667 ms target.
// What a frame costs the processor is bench_idle_bench's, beside a plain program's.
// Run under Xvfb: xvfb-run -a bench_frame_bench [seconds]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/engine_startup.h"
#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "runtime/program_end.h"
#include "system/environment.h"
#include "system/timer.h"

namespace {

double run_seconds = 10.0;

void bench_settings() {
    screen_width = 640;
    screen_height = 480;
    screen_fullscreen = 0;
    frames_per_second = 60;
    multisample_setting = 0;
    direct_mouse_setting = 0;
    debug_mode = 1;  // a benchmark window that loses the focus must not pause
    string_assign_text(&app_name(), "Frame benchmark");
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t i = size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(i, values.size() - 1)];
}

void bench_main() {
    const double target = 1000.0 / 60.0;
    for (int i = 0; i < 30; ++i) frame_show();  // settle the schedule and the driver
    std::vector<double> periods;
    double start = timer_ms();
    double previous = start;
    while (previous - start < run_seconds * 1000.0) {
        frame_show();
        double now = timer_ms();
        periods.push_back(now - previous);
        previous = now;
    }
    const double seconds = (previous - start) / 1000.0;
    double median = percentile(periods, 0.5);
    std::vector<double> from_median, from_target;
    for (double p : periods) {
        from_median.push_back(std::fabs(p - median));
        from_target.push_back(std::fabs(p - target));
    }
    printf("frames: %zu in %.1f s\n", periods.size(), seconds);
    printf("median frame period: %.3f ms (target %.3f ms, off by %.3f ms)\n", median, target,
           median - target);
    printf("99th-percentile deviation from the median: %.3f ms\n", percentile(from_median, 0.99));
    printf("99th-percentile deviation from the target: %.3f ms\n", percentile(from_target, 0.99));
    printf("shortest / longest period: %.3f / %.3f ms\n",
           *std::min_element(periods.begin(), periods.end()),
           *std::max_element(periods.begin(), periods.end()));
    printf("median within 0.2 ms of the target: %s\n",
           std::fabs(median - target) <= 0.2 ? "yes" : "no");
    fflush(stdout);
    program_end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) run_seconds = std::max(1.0, atof(argv[1]));
    app_set_game(GameRoutines{bench_settings, bench_main});
    const std::string command_line = command_line_join(argc, argv);
    app_main(nullptr, nullptr, command_line.c_str(), 1);
    return 0;
}
