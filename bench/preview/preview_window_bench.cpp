// One whole tick of the lighting preview in the main window: the engine's
// frame, the key buttons it recolours, and the repaint Qt then makes of the
// changed keys into the window's backing store (offscreen platform, the
// skin of the build tree). At 20 ticks a second, 1 ms here is 2 % of a core
// before the copy to the screen.
#include "app/path_table.h"
#include "store/device_records.h"
#include "store/profile_store.h"
#include "store/user_settings.h"
#include "support/fake_keyboard_port.h"
#include "support/temp_dir.h"
#include "ui/logic/main_messages.h"
#include "ui/main/lighting_panel.h"
#include "ui/main/velkarn_dlg.h"
#include "ui/window_options.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace velkarn;

// The main window over a keyboard that works in `mode`, lighting switched
// on, shown, with the keyboard's state read as on arrival.
struct PreviewWindow {
    explicit PreviewWindow(uint8_t mode) {
        port.cache = 0;
        port.SetModes({1, 4, 10, 13, 16});
        port.lighting[LightingRecord::kMode] = mode;
        port.lighting[LightingRecord::kColour1Multi] = 1; // where the mode has it
        store = std::make_unique<ProfileStore>(port);
        window = std::make_unique<CVelkarnDlg>(test::InProcessWindowOptions(*store));
        WriteLightingToggle(true);
        if (!window->OnInitDialog())
            return;
        QCoreApplication::processEvents();
        window->WindowProc(kMsgProf, kTagProf, 0);
        window->show();
        QCoreApplication::processEvents();
        ready = true;
    }

    // What the timer does, then the repaint Qt would make next.
    void Tick() {
        window->Lighting().OnTimer(kTimerPreview);
        QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
    }

    test::XdgSandbox sandbox;
    test::FakeKeyboardPort port;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<CVelkarnDlg> window;
    bool ready = false;
};

void WholeTick(benchmark::State& state) {
    PreviewWindow preview(static_cast<uint8_t>(state.range(0)));
    if (!preview.ready) {
        state.SkipWithError("the main window did not come up (is the skin built?)");
        return;
    }
    for (int i = 0; i < 20; ++i) // past the effects' start-up frames
        preview.Tick();
    for (auto _ : state)
        preview.Tick();
}
// Rainbow wave, colour cycle, sparkles, rising fronts, corner ripples.
BENCHMARK(WholeTick)->Arg(1)->Arg(4)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
    if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Main.ini")) {
        std::fprintf(stderr, "bench_preview_window: needs the generated skin in %s\n", VELKARN_BIN_DIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
