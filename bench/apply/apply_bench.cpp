// Apply (save the profile store file, download the active profile's key map
// and the macros) of a full profile: every drawn key and G key assigned, 100
// macros filling the keyboard's macro memory, against the simulated keyboard
// bound in-process with a reply latency per report.
//
// Counters: "reports" the keyboard received per Apply, "needed" the reports
// the data takes (BeginUpdate, the macro image in 56-byte chunks, the 512-byte
// key map in 56-byte chunks, EndUpdate), "model_ms" = reports x latency + the
// 10 ms pause after EndUpdate, and "ratio" = wall time / model_ms. A loaded
// machine oversleeps: "sleep_ms" is what one sleep of the latency really
// takes here, and "ratio_slept" compares with the model built from it.
#include "device/commands.h"
#include "device/service_library.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "platform/paths.h"
#include "session/session.h"
#include "sim_entry.h"
#include "sim_keyboard.h"
#include "store/profile_file.h"
#include "support/null_ports.h"
#include "support/temp_dir.h"
#include "ui/logic/profile_apply.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace velkarn;

uint32_t LatencyUs() {
    if (const char* v = std::getenv("PYLONET_SIM_LATENCY_US"); v && *v)
        return static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    return 1000;
}

pylonet_sim::SimOptions Options() {
    pylonet_sim::SimOptions options;
    options.latencyUs = LatencyUs();
    options.macroUnits = 255; // the largest macro memory the status record can name
    options.activeProfile = 1;
    return options;
}

struct BoundKeyboard {
    BoundKeyboard() : sim(Options()) {
        pylonet_sim::SetCurrentKeyboard(&sim);
        BindHooks hooks = SystemBindHooks();
        static int marker;
        hooks.open = [](const std::string&, std::string&) -> void* { return &marker; };
        hooks.lookup = [](void*, const char* name) { return pylonet_sim::FindEntryPoint(name); };
        library.Bind(sink, hooks);
        while (state.startupShowDecided.load() == 0)
            std::this_thread::yield();
    }
    ~BoundKeyboard() {
        library.Shutdown();
        pylonet_sim::SetCurrentKeyboard(nullptr);
    }

    test::NullPresenceSink sink;
    DeviceState state;
    DefaultKeyMapHolder defaultMap;
    ServiceLibrary library{state, defaultMap};
    pylonet_sim::SimKeyboard sim;
};

// 100 macros of equal length, as long as the keyboard's memory takes them
// with their names.
std::vector<MacroRecord> FullMacros(size_t capacity) {
    std::vector<MacroRecord> best;
    for (int actions = 2;; actions += 2) {
        std::vector<MacroRecord> macros;
        for (uint16_t id = 1; id <= 100; ++id) {
            MacroRecord macro;
            macro.SetId(id);
            macro.SetCycleCount(1);
            macro.SetName(u"Macro " + std::u16string(1, static_cast<char16_t>(u'0' + id % 10)));
            for (int i = 0; i < actions; ++i)
                macro.AppendAction(MacroAction{10, 0x1E, static_cast<uint16_t>(i % 2)});
            macros.push_back(macro);
        }
        if (MacroSizes(macros).withNames > capacity)
            return best;
        best = std::move(macros);
    }
}

// What a sleep of the simulated latency really lasts on this machine.
double MeasuredSleepMs() {
    const int n = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(LatencyUs()));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}

size_t Chunks(size_t bytes) {
    return (bytes + kReportDataSize - 1) / kReportDataSize;
}

void BM_ApplyFullProfile(benchmark::State& state) {
    test::XdgSandbox sandbox;
    BoundKeyboard keyboard;
    DeviceLinkPort port(keyboard.library.Link(), keyboard.state, [] { return 0; });
    ProfileStore store(port);
    const int active = store.GetActiveProfile();
    if (active != 1) {
        state.SkipWithError("the keyboard did not name its active profile");
        return;
    }
    // The profile store file exists once a keyboard has been read.
    if (!ReadKeyboardIntoFile(store, ProfileStoreFilePath())) {
        state.SkipWithError("could not read the keyboard");
        return;
    }
    store.Macros() = FullMacros(static_cast<size_t>(store.MacroCapacity()));
    for (const KeyButton& key : KeyButtonTable()) {
        KeyEntryView entry(store.EntryOf(active, key.entry).first<kKeyEntrySize>());
        entry.SetType(kAssignMacro);
        entry.SetCode(1);
        entry.SetValue(static_cast<uint32_t>(key.entry % 100 + 1));
    }
    const size_t image = MacroSizes(store.Macros()).withNames;
    Session session(store, keyboard.library.Link());
    const size_t needed = 1 + Chunks(image) + Chunks(kKeyMapImageSize) + 1;

    double seconds = 0;
    size_t received = 0;
    int runs = 0;
    for (auto _ : state) {
        keyboard.sim.ClearReceived();
        HeldPrompts prompts;
        const auto start = std::chrono::steady_clock::now();
        session.KeysEdited(active, EditOrigin::kWindow);
        const bool worked = session.Apply(prompts) == ApplyOutcome::kApplied;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        received += keyboard.sim.Received().size();
        ++runs;
        if (!worked || prompts.Count() != 0)
            state.SkipWithError("Apply failed or asked something");
    }
    const double reports = static_cast<double>(received) / runs;
    const double modelMs = reports * LatencyUs() / 1000.0 + kEndUpdatePauseMs;
    state.counters["reports"] = reports;
    state.counters["needed"] = static_cast<double>(needed);
    state.counters["macro_bytes"] = static_cast<double>(image);
    state.counters["model_ms"] = modelMs;
    state.counters["ratio"] = seconds * 1000.0 / runs / modelMs;
    const double slept = MeasuredSleepMs();
    state.counters["sleep_ms"] = slept;
    state.counters["ratio_slept"] = seconds * 1000.0 / runs / (reports * slept + kEndUpdatePauseMs);
}
BENCHMARK(BM_ApplyFullProfile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
