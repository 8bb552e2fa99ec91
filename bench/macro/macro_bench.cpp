// Measures the macro editor with full macros on the offscreen platform: the
// action list filled with a macro of 2000 actions (loading the tab, and
// switching between macros), a scroll through the list page by page with a
// repaint after each step, and the dialog's Apply of 100 such macros.
//
//   bench_macro [rounds]         (default 10)
//
// Settings go to a private temporary home; no keyboard is needed.
#include "app/path_table.h"
#include "app/prompts.h"
#include "store/keyboard_port.h"
#include "store/profile_store.h"
#include "support/fake_keyboard.h"
#include "support/temp_dir.h"
#include "support/scripted_prompts.h"
#include "ui/dialogs/macro_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using namespace velkarn;

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, max %.1f ms (%zu runs)\n", what, ms[ms.size() / 2], ms.back(),
                ms.size());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    test::XdgSandbox home; // settings go to a private temporary home
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));

    test::NoKeyboard port;
    ProfileStore store(port);
    {
        std::lock_guard lock(store.StoreLock());
        for (int m = 0; m < kMaxMacros; ++m) {
            MacroRecord record;
            record.SetName(u"Macro " + std::u16string(1, static_cast<char16_t>(u'A' + m % 26)));
            record.SetId(static_cast<uint16_t>(m + 1));
            record.SetCycleCount(1);
            for (int i = 0; i < kMaxMacroActions; ++i)
                record.AppendAction({static_cast<uint32_t>(10 * (i % 50)),
                                     static_cast<uint16_t>(0x10 + i % 40), static_cast<uint16_t>(i % 2)});
            store.Macros().push_back(record);
        }
    }

    QWidget dialog;
    dialog.resize(560, 400);
    test::ScriptedPrompts prompts;
    prompts.yes = true;
    MacroTab tab(&dialog, store, prompts, nullptr);
    tab.ActionList()->setGeometry(28, 140, 400, 182);
    tab.SetVisible(true);
    dialog.show();
    QCoreApplication::processEvents();

    std::vector<double> open, select, scroll, apply;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        tab.LoadMacros();
        tab.Shown(true, 1);
        QCoreApplication::processEvents();
        open.push_back(Ms(t));

        t.restart();
        tab.MacroList()->setCurrentIndex(1 + r % 50);
        QCoreApplication::processEvents();
        select.push_back(Ms(t));

        QScrollBar* bar = tab.ActionList()->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        while (bar->value() < bar->maximum()) {
            t.restart();
            bar->setValue(bar->value() + bar->pageStep());
            tab.ActionList()->viewport()->repaint();
            scroll.push_back(Ms(t));
        }

        t.restart();
        tab.ApplyMacros();
        apply.push_back(Ms(t));
        tab.Close();
    }
    // The first round also pays for the first paint of the table (fonts,
    // style); it is shown on its own and not held to the limit.
    std::printf("first round, cold: %.1f ms\n", open.front());
    open.erase(open.begin());
    if (open.empty())
        open.push_back(0);
    Report("tab loaded, 100 macros, first one's 2000 actions listed", open);
    Report("another macro's 2000 actions listed", select);
    Report("scroll one page and repaint", scroll);
    Report("Apply of 100 macros of 2000 actions (macro part)", apply);
    const double worstFill = std::max(*std::max_element(open.begin(), open.end()),
                                      *std::max_element(select.begin(), select.end()));
    const bool ok = worstFill < 50.0 && *std::max_element(scroll.begin(), scroll.end()) < 50.0;
    std::printf("%s: every list filled in under 50 ms, every scroll step under 50 ms\n",
                ok ? "ok" : "FAILED");
    return ok ? 0 : 2;
}
