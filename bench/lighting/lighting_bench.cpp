// One field write (a brightness step) and one key paint in the user mode,
// each against the simulated keyboard with 1 ms reply latency, bound
// in-process through the library's entry points. Their floor is the reports
// they send times 1 ms; EndUpdate must also wait 10 ms before it goes, so
// "floor_ms" counts reports x 1 ms and "floor_pause_ms" adds that wait.
// The ratio of the measured time to either floor is read off the output.
#include "device/commands.h"
#include "device/service_library.h"
#include "sim_entry.h"
#include "sim_keyboard.h"
#include "store/keyboard_port.h"
#include "store/profile_store.h"
#include "store/user_settings.h"
#include "support/null_ports.h"
#include "ui/logic/lighting_controller.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace velkarn;

constexpr uint32_t kLatencyUs = 1000;

void PrivateFolders() {
    static const bool done = [] {
        char name[] = "/tmp/velkarn-bench-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        ::setenv("XDG_DATA_HOME", name, 1);
        ::setenv("XDG_CONFIG_HOME", name, 1);
        return true;
    }();
    (void)done;
}

pylonet_sim::SimOptions SlowKeyboard() {
    pylonet_sim::SimOptions options;
    options.latencyUs = kLatencyUs;
    return options;
}

// The panel's controller over the real command set and transaction, with
// the lighting on and read from the keyboard.
struct BoundPanel {
    BoundPanel() : sim(SlowKeyboard()) {
        PrivateFolders();
        pylonet_sim::SetCurrentKeyboard(&sim);
        BindHooks hooks = SystemBindHooks();
        static int marker;
        hooks.open = [](const std::string&, std::string&) -> void* { return &marker; };
        hooks.lookup = [](void*, const char* name) { return pylonet_sim::FindEntryPoint(name); };
        library.Bind(sink, hooks);
        while (state.startupShowDecided.load() == 0)
            std::this_thread::yield();
        WriteLightingToggle(true);
        controller.ReadLighting(true);
        controller.RefreshPanel();
        sim.ClearReceived();
    }
    ~BoundPanel() {
        library.Shutdown();
        pylonet_sim::SetCurrentKeyboard(nullptr);
    }
    void Count(benchmark::State& run) {
        const double reports =
            static_cast<double>(sim.Received().size()) / static_cast<double>(run.iterations());
        run.counters["reports"] = reports;
        run.counters["floor_ms"] = reports * kLatencyUs / 1000.0;
        run.counters["floor_pause_ms"] = reports * kLatencyUs / 1000.0 + kEndUpdatePauseMs;
    }

    test::NullPresenceSink sink;
    DeviceState state;
    DefaultKeyMapHolder defaultMap;
    ServiceLibrary library{state, defaultMap};
    pylonet_sim::SimKeyboard sim;
    DeviceLinkPort port{library.Link(), state, [] { return 0; }};
    ProfileStore store{port};
    LightingController controller{store};
};

void BM_FieldWrite(benchmark::State& state) {
    BoundPanel panel;
    int step = 0;
    for (auto _ : state)
        panel.controller.MoveBrightness(++step % 2 == 0 ? 1 : 3);
    panel.Count(state);
}
BENCHMARK(BM_FieldWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_KeyPaint(benchmark::State& state) {
    BoundPanel panel;
    panel.controller.SelectMode(IndexOfMode(panel.controller.Modes(), kUserModeCode));
    panel.sim.ClearReceived();
    for (auto _ : state) {
        if (!panel.controller.PaintKey(1058)) // A
            state.SkipWithError("PaintKey painted nothing");
    }
    panel.Count(state);
}
BENCHMARK(BM_KeyPaint)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
