// Measures how long the key assignment dialog takes to come up: from the
// click on key A of the main window to the dialog's first paint, on the
// offscreen platform with the skin of the build tree. The dialog makes its
// controls shortly after the program starts (timed on its own, before the
// openings) and decodes its skin pictures at the first opening.
//
//   bench_dialog [openings]         (default 20)
//
// Settings go to a private temporary home; no keyboard is needed (the store
// sits on a port that reports none, with profile 0 active).
#include "app/path_table.h"
#include "skin/png_button.h"
#include "store/keyboard_port.h"
#include "store/profile_store.h"
#include "support/fake_keyboard.h"
#include "support/temp_dir.h"
#include "ui/dialogs/composite_dialog.h"
#include "ui/logic/main_messages.h"
#include "ui/main/velkarn_dlg.h"
#include "ui/window_options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace velkarn;

// Notes the time of the dialog's first paint and closes it.
class FirstPaint final : public QObject {
public:
    FirstPaint(Velkarn_DlgComposite& dialog, QElapsedTimer& clock) : m_dialog(dialog), m_clock(clock) {}
    qint64 nanoseconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Paint && nanoseconds < 0) {
            nanoseconds = m_clock.nsecsElapsed();
            QTimer::singleShot(0, &m_dialog, [this] { m_dialog.CloseIfOpen(); });
        }
        return false;
    }

private:
    Velkarn_DlgComposite& m_dialog;
    QElapsedTimer& m_clock;
};

} // namespace

int main(int argc, char** argv) {
    const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    test::XdgSandbox home; // settings go to a private temporary home
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));

    test::NoKeyboard port;
    ProfileStore store(port);
    CVelkarnDlg window(test::InProcessWindowOptions(store));
    auto* dialog = new Velkarn_DlgComposite(&window, store);
    WindowDialogs dialogs;
    dialogs.assignment = dialog;
    window.SetDialogs(dialogs);
    if (!window.OnInitDialog())
        return 1;
    QCoreApplication::processEvents();
    window.WindowProc(kMsgProf, kTagProf, 0);
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer preload;
    preload.start();
    dialog->PreloadControls();
    std::printf("controls, made once after the start: %.1f ms\n",
                static_cast<double>(preload.nsecsElapsed()) / 1e6);

    constexpr int kKeyA = 1058;
    std::vector<double> ms;
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer clock;
        FirstPaint paint(*dialog, clock);
        dialog->installEventFilter(&paint);
        clock.start();
        window.View().Button(kKeyA)->click(); // returns when the dialog has closed
        dialog->removeEventFilter(&paint);
        if (paint.nanoseconds < 0) {
            std::fprintf(stderr, "bench_dialog: the dialog was never painted\n");
            return 1;
        }
        ms.push_back(static_cast<double>(paint.nanoseconds) / 1e6);
    }
    std::printf("click to dialog painted, first opening (pictures decoded): %.1f ms\n", ms.front());
    if (ms.size() > 1) {
        std::vector<double> later(ms.begin() + 1, ms.end());
        std::sort(later.begin(), later.end());
        std::printf("later openings (%zu): median %.1f ms, max %.1f ms\n", later.size(),
                    later[later.size() / 2], later.back());
    }
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("%s: every opening under 100 ms\n", worst < 100.0 ? "ok" : "FAILED");
    return worst < 100.0 ? 0 : 2;
}
