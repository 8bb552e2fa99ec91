// Apply against the simulated keyboard bound in-process with a reply latency
// per report, with a full profile loaded (every drawn key assigned, 100
// macros filling the largest macro memory the keyboard can name): what one
// key, ten keys or one macro edited cost now that only what changed is sent,
// and what writing everything costs (`velkarnctl apply --full`, an import,
// the first Apply after a failed write).
//
// Counters: "reports" the keyboard received per Apply, "needed" the reports
// the change takes (BeginUpdate, the chunks whose bytes changed, EndUpdate;
// for the full write every 56-byte chunk of the macro image and the key
// map), "model_ms" = reports x latency + the 10 ms pause before EndUpdate,
// and "ratio" = wall time / model_ms. A loaded machine oversleeps:
// "sleep_ms" is what one sleep of the latency really takes here, and
// "ratio_slept" compares with the model built from it.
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
#include <functional>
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

// Changes one key entry of the active profile so that its bytes differ from
// the last run's.
void FlipKey(ProfileStore& store, int profile, size_t tableIndex, int run) {
    KeyEntryView entry(store.EntryOf(profile, KeyButtonTable()[tableIndex].entry).first<kKeyEntrySize>());
    entry.SetValue(static_cast<uint32_t>(run % 2 ? 1 : 2));
}

struct Case {
    size_t neededChunks; // key-map and macro chunks the edit changes
    WriteExtent extent;
    // The edit made before each Apply (under the store lock).
    std::function<void(ProfileStore&, int profile, int run)> edit;
};

void RunApply(benchmark::State& state, const Case& c) {
    test::XdgSandbox sandbox;
    BoundKeyboard keyboard;
    DeviceLinkPort port(keyboard.library.Link(), keyboard.state, [] { return 0; });
    ProfileStore store(port);
    const int active = store.GetActiveProfile();
    if (active != 1) {
        state.SkipWithError("the keyboard did not name its active profile");
        return;
    }
    // The profile store file exists once a keyboard has been read, and the
    // reads tell what the keyboard holds.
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
    {
        // The full profile goes to the keyboard once; the runs change it.
        HeldPrompts prompts;
        session.KeysEdited(active, EditOrigin::kWindow);
        if (session.Apply(prompts, WriteExtent::kEverything) != ApplyOutcome::kApplied) {
            state.SkipWithError("the first Apply failed");
            return;
        }
    }
    const size_t needed =
        2 + (c.extent == WriteExtent::kEverything ? ChunkCount(image) + ChunkCount(kKeyMapImageSize)
                                                  : c.neededChunks);

    double seconds = 0;
    size_t received = 0;
    int runs = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(store.StoreLock());
            c.edit(store, active, runs);
        }
        keyboard.sim.ClearReceived();
        HeldPrompts prompts;
        const auto start = std::chrono::steady_clock::now();
        session.KeysEdited(active, EditOrigin::kWindow);
        const bool worked = session.Apply(prompts, c.extent) == ApplyOutcome::kApplied;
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

void BM_ApplyOneKey(benchmark::State& state) {
    RunApply(state, {1, WriteExtent::kChanges,
                     [](ProfileStore& store, int profile, int run) { FlipKey(store, profile, 19, run); }});
}
BENCHMARK(BM_ApplyOneKey)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Ten keys spread over the drawn keyboard: "needed" counts a chunk for each,
// the most they can take; keys that share a chunk share its report, and a
// key the keyboard's map has no place for sends nothing.
void BM_ApplyTenKeys(benchmark::State& state) {
    RunApply(state, {10, WriteExtent::kChanges, [](ProfileStore& store, int profile, int run) {
                         const size_t step = KeyButtonTable().size() / 10;
                         for (size_t k = 0; k < 10; ++k)
                             FlipKey(store, profile, k * step, run);
                     }});
}
BENCHMARK(BM_ApplyTenKeys)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One action of one macro in the middle of the image: one macro chunk (two
// when the action straddles a chunk boundary).
void BM_ApplyOneMacro(benchmark::State& state) {
    RunApply(state, {1, WriteExtent::kChanges, [](ProfileStore& store, int, int run) {
                         MacroRecord& macro = store.Macros()[50];
                         MacroAction action = macro.Action(0);
                         action.delay = static_cast<uint32_t>(run % 2 ? 20 : 30);
                         macro.SetAction(0, action);
                     }});
}
BENCHMARK(BM_ApplyOneMacro)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Everything written: the full profile's key map and the whole macro image.
void BM_ApplyFullProfile(benchmark::State& state) {
    RunApply(state, {0, WriteExtent::kEverything, [](ProfileStore&, int, int) {}});
}
BENCHMARK(BM_ApplyFullProfile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
