// Every text the windows show, walked offscreen with the shipped language
// file: the main window, its menus, the about box, the profile manager, the
// firmware update dialog and the key assignment dialog, and the message boxes
// their commands raise. Each text must be a text of the language file as the
// program looks it up, a run of such texts (a key name with its assignment),
// one of its formats filled in, or data (numbers, the version, paths). A text
// written into the code instead reads wrong in every other language.
#include "app/localisation.h"
#include "app/path_table.h"
#include "skin/png_button.h"
#include "skin/report_ctrl.h"
#include "skin/skin_style.h"
#include "support/fake_keyboard.h"
#include "support/recording_update_system.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/dialogs/composite_dialog.h"
#include "ui/dialogs/update_dlg.h"
#include "ui/dialogs/velkarn_dlg_profile.h"
#include "ui/logic/main_messages.h"
#include "ui/main/about_dlg.h"
#include "ui/main/profile_bar.h"
#include "ui/main/velkarn_dlg.h"
#include "ui_app.h"
#include "window_options.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace velkarn {
namespace {

constexpr int kKeyA = 1058;

struct Shown {
    std::string where;
    QString text;
};

// The texts of the language file in folder, as the program reads them.
class LanguageTexts {
public:
    explicit LanguageTexts(const std::string& folder) {
        std::ifstream in(folder + "/Lang0409.ini");
        std::string line;
        std::string section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            const std::string key = line.substr(0, line.find('='));
            const std::string value = section == "LIGHT"  ? LoadLightText(key, 0)
                                      : section == "MODE" ? LoadModeText(key, 0)
                                                          : LoadText(key, 0);
            if (value.empty())
                continue;
            const QString text = QString::fromStdString(value);
            m_values.insert(text);
            if (text.contains('%'))
                m_formats.emplace_back(QRegularExpression::anchoredPattern(
                    QRegularExpression::escape(text).replace("%s", ".+").replace("%d", "-?\\d+")));
        }
    }

    bool Empty() const { return m_values.empty(); }

    bool Known(const QString& shown) const {
        const QString text = shown.trimmed();
        if (text.isEmpty() || m_values.contains(shown) || m_values.contains(text))
            return true;
        // Data: values, the version, paths, links.
        static const QRegularExpression data(
            "^(v?\\d+([.,:]\\d+)*%?|Velkarn \\d+(\\.\\d+)*|/.*|https?://\\S+)$");
        if (data.match(text).hasMatch())
            return true;
        // Pictographs on buttons (arrows): no letter to translate.
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
            return true;
        for (const QRegularExpression& format : m_formats)
            if (format.match(shown).hasMatch())
                return true;
        return IsRunOfTexts(shown);
    }

private:
    // A key's tooltip is its name, an arrow text and the name of what it does.
    bool IsRunOfTexts(const QString& text) const {
        std::vector<bool> reach(static_cast<size_t>(text.size()) + 1, false);
        reach[0] = true;
        for (qsizetype from = 0; from < text.size(); ++from) {
            if (!reach[static_cast<size_t>(from)])
                continue;
            for (const QString& value : m_values)
                if (text.mid(from).startsWith(value))
                    reach[static_cast<size_t>(from + value.size())] = true;
        }
        return reach.back();
    }

    std::set<QString> m_values;
    std::vector<QRegularExpression> m_formats;
};

// The texts a widget and its children show: captions, labels, tooltips,
// list headings, list entries of combo boxes, tabs and menu items. What the
// user typed (edit fields) and list rows (profile names, paths, recorded
// actions) are data and are left out.
void Collect(QWidget* root, const std::string& where, std::vector<Shown>& out) {
    auto add = [&](const QString& text, const QObject* from, const char* what) {
        if (!text.trimmed().isEmpty())
            out.push_back({where + " " + from->metaObject()->className() + " " +
                               from->objectName().toStdString() + " " + what,
                           text});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w->isWindow())
            add(w->windowTitle(), w, "title");
        add(w->toolTip(), w, "tooltip");
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b->text(), w, "text");
        if (auto* l = qobject_cast<QLabel*>(w))
            add(l->text(), w, "text");
        if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g->title(), w, "title");
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i), w, "item");
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                add(t->tabText(i), w, "tab");
        if (auto* tree = qobject_cast<QTreeWidget*>(w))
            for (int c = 0; c < tree->columnCount(); ++c)
                add(tree->headerItem()->text(c), w, "heading");
        // Menus show no tooltips: an action's tooltip is only its text again.
        for (QAction* a : w->actions())
            add(a->text(), w, "menu item");
    }
}

// Captions that do not fit their control: cut, or touching its edges. Each
// shown control with a caption is measured in the font it is drawn in; an
// image button's caption keeps CPngButton::kCaptionMargin on each side, any
// other caption a few pixels. Hidden controls (another tab's) are measured
// when their tab is shown.
void Misfits(QWidget* root, const std::string& where, std::vector<std::string>& out) {
    constexpr int kRoom = 4;
    auto report = [&](const QWidget* w, const QString& text, int need, int have) {
        out.push_back(where + " " + w->metaObject()->className() + " " + w->objectName().toStdString() +
                      ": \"" + text.toStdString() + "\" needs " + std::to_string(need) + " of " +
                      std::to_string(have) + " pixels");
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) || w->width() <= 1)
            continue;
        if (auto* b = qobject_cast<CPngButton*>(w)) {
            if (b->text().isEmpty() || !b->CaptionTextOn())
                continue;
            const QFontMetrics fm(b->CaptionFont());
            const int need = fm.horizontalAdvance(b->text()) + 2 * CPngButton::kCaptionMargin;
            if (need > b->width())
                report(b, b->text(), need, b->width());
            if (fm.height() > b->height())
                report(b, b->text(), fm.height(), b->height());
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                continue;
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    report(l, l->text(), l->heightForWidth(l->width()), l->height());
            } else if (const int need = l->fontMetrics().horizontalAdvance(l->text()) + kRoom;
                       need > l->width()) {
                report(l, l->text(), need, l->width());
            }
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(c);
            for (int i = 0; i < c->count(); ++i) {
                const QSize text(c->fontMetrics().horizontalAdvance(c->itemText(i)) + kRoom,
                                 c->fontMetrics().height());
                const int need = c->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, c).width();
                if (need > c->width())
                    report(c, c->itemText(i), need, c->width());
            }
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* a = static_cast<QAbstractButton*>(w);
            if (!a->text().isEmpty() && a->sizeHint().width() > a->width())
                report(a, a->text(), a->sizeHint().width(), a->width());
        } else if (auto* a = qobject_cast<QAbstractButton*>(w)) {
            const int need = a->fontMetrics().horizontalAdvance(a->text()) + 2 * CPngButton::kCaptionMargin;
            if (!a->text().isEmpty() && need > a->width())
                report(a, a->text(), need, a->width());
        }
    }
}

// Runs act on the modal window or pop-up that open() brings up, then closes it.
void WhileOpen(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    bool ran = false;
    std::function<void()> poll;
    poll = [&] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w) {
            QTimer::singleShot(10, poll);
            return;
        }
        ran = true;
        act(w);
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    };
    QTimer::singleShot(0, poll);
    open();
    EXPECT_TRUE(ran);
}

class TextWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Main.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        // The program's own look: captions are measured in the fonts it draws them in.
        ApplySkinStyle(test::App(), LoadSkinStyle(AppPaths().mainSkinFile));
        ChosenUpdaterPath().clear();
        m_store = std::make_unique<ProfileStore>(m_port);
        MainWindowOptions o = test::InProcessWindowOptions(*m_store);
        o.prompts = &m_prompts;
        o.openUrl = [](const QUrl&) { return true; };
        m_window = std::make_unique<CVelkarnDlg>(std::move(o));
        m_composite = new Velkarn_DlgComposite(m_window.get(), *m_store);
        m_profiles = std::make_unique<CVelkarn_DlgProfile>(m_window.get(), *m_store, m_prompts);
        m_update = new CVelkarn_DlgUpdate(*m_store, m_window.get(), &m_prompts, &m_system);
        WindowDialogs dialogs;
        dialogs.assignment = m_composite;
        dialogs.profiles = m_profiles.get();
        dialogs.update = m_update;
        m_window->SetDialogs(dialogs);
        ASSERT_TRUE(m_window->OnInitDialog());
        QCoreApplication::processEvents(); // "INIT"
        m_window->WindowProc(kMsgProf, kTagProf, 0);
        m_window->show();
    }
    void TearDown() override {
        ChosenUpdaterPath().clear();
        m_profiles.reset();
        m_window.reset();
    }

    test::XdgSandbox m_sandbox;
    test::TempDir m_dir;
    test::NoKeyboard m_port;
    std::unique_ptr<ProfileStore> m_store;
    test::ScriptedPrompts m_prompts;
    test::RecordingUpdateSystem m_system;
    std::unique_ptr<CVelkarnDlg> m_window;
    Velkarn_DlgComposite* m_composite = nullptr;
    std::unique_ptr<CVelkarn_DlgProfile> m_profiles;
    CVelkarn_DlgUpdate* m_update = nullptr;
};

TEST_F(TextWalkTest, EveryShownTextComesFromTheLanguageFile) {
    const LanguageTexts language(VELKARN_BIN_DIR);
    ASSERT_FALSE(language.Empty());
    std::vector<Shown> shown;

    Collect(m_window.get(), "main window", shown);
    for (QAction* a : m_window->ProfileBarPanel().ProfileMenuWidget()->actions())
        shown.push_back({"profile menu", a->text()});
    WhileOpen([&] { m_window->OnCommand(cmd::kButtonMenu); },
              [&](QWidget* menu) { Collect(menu, "button menu", shown); });

    m_window->ShowAbout();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<CAboutDlg*>(top); about && about->isVisible()) {
            Collect(about, "about box", shown);
            about->close();
        }

    WhileOpen([&] { m_profiles->Run(); },
              [&](QWidget* dialog) { Collect(dialog, "profile manager", shown); });

    // The update dialog, with each of its messages: no updater, a refused
    // boot request, an updater that cannot run, a backup written and one failed.
    const std::string notRunnable = m_dir.Write("flash.exe", "");
    WhileOpen([&] { m_update->Run(); },
              [&](QWidget* dialog) {
                  Collect(dialog, "update dialog", shown);
                  m_update->Button(update_ctl::kUpdate)->click();
                  ChosenUpdaterPath() = notRunnable;
                  m_update->Button(update_ctl::kUpdate)->click();
                  m_prompts.paths = {m_dir.File("backup.fwc"), "/proc/self/backup.fwc"};
                  m_update->Button(update_ctl::kBackup)->click();
                  m_update->Button(update_ctl::kBackup)->click();
              });
    m_system.bootResult = 0;
    ChosenUpdaterPath() = m_dir.Write("flash2", "#!/bin/sh\n");
    std::filesystem::permissions(ChosenUpdaterPath(), std::filesystem::perms::owner_all);
    WhileOpen([&] { m_update->Run(); }, [&](QWidget*) { m_update->Button(update_ctl::kUpdate)->click(); });
    for (const test::PromptCall& call : m_prompts.calls)
        if (call.kind == "open" || call.kind == "save")
            // Labels and patterns alternate; a label's own "(*.x)" is no text.
            for (const QString& label :
                 QString::fromStdString(call.request.filter).split('|', Qt::SkipEmptyParts))
                if (!label.startsWith('*'))
                    shown.push_back(
                        {"file dialog filter", QString(label).remove(QRegularExpression("\\(\\*[^)]*\\)"))});

    // The key assignment dialog: every tab's controls exist from the start.
    WhileOpen([&] { m_window->View().Button(kKeyA)->click(); },
              [&](QWidget* dialog) { Collect(dialog, "key assignment dialog", shown); });

    // The default button asks first.
    m_window->OnCommand(cmd::kDefault);

    const std::vector<std::string> messages = test::Texts(m_prompts);
    EXPECT_GE(messages.size(), 6u);
    for (const std::string& message : messages)
        shown.push_back({"message box", QString::fromStdString(message)});

    std::vector<std::string> unknown;
    for (const Shown& s : shown)
        if (!language.Known(s.text))
            unknown.push_back(s.where + ": \"" + s.text.toStdString() + "\"");
    EXPECT_TRUE(unknown.empty()) << [&] {
        std::string list;
        for (const std::string& u : unknown)
            list += u + "\n";
        return list;
    }();
    EXPECT_GT(shown.size(), 100u) << "the walk saw the windows";
}

// Every caption fits its control in the program's look, in the main window
// and in every dialog and message box.
TEST_F(TextWalkTest, EveryCaptionFitsItsControl) {
    std::vector<std::string> misfits;
    Misfits(m_window.get(), "main window", misfits);
    WhileOpen([&] { m_profiles->Run(); },
              [&](QWidget* dialog) { Misfits(dialog, "profile manager", misfits); });
    WhileOpen([&] { m_update->Run(); }, [&](QWidget* dialog) { Misfits(dialog, "update dialog", misfits); });
    WhileOpen([&] { m_window->View().Button(kKeyA)->click(); },
              [&](QWidget* dialog) {
                  for (int tab : {composite::kTabKey, composite::kTabMacro, composite::kTabMedia,
                                  composite::kTabFunction}) {
                      m_composite->Button(tab)->click();
                      QCoreApplication::processEvents();
                      Misfits(dialog, "key assignment dialog tab " + std::to_string(tab), misfits);
                  }
              });
    m_window->ShowAbout();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<CAboutDlg*>(top); about && about->isVisible()) {
            Misfits(about, "about box", misfits);
            about->close();
        }
    std::string list;
    for (const std::string& m : misfits)
        list += m + "\n";
    EXPECT_TRUE(misfits.empty()) << list;
}

// The profile manager's headings and the update dialog's texts read in the
// shipped language; a language file without their keys shows the fixed texts
// the windows always showed.
TEST_F(TextWalkTest, TextsWithoutAKeyFallBackToTheirFixedForm) {
    auto headings = [this] {
        std::vector<std::string> texts;
        m_profiles->OnInitDialog();
        for (int c = 0; c < m_profiles->List()->columnCount(); ++c)
            texts.push_back(m_profiles->List()->headerItem()->text(c).toStdString());
        m_profiles->OnCancel();
        return texts;
    };
    auto update = [this] {
        m_update->OnInitDialog();
        std::vector<std::string> texts = {m_update->windowTitle().toStdString()};
        for (int id :
             {update_ctl::kOpen, update_ctl::kBackup, update_ctl::kUpdate, update_ctl::kCancelUpdate})
            texts.push_back(m_update->Button(id)->text().toStdString());
        m_prompts.calls.clear();
        m_update->OnCommand(update_ctl::kUpdate);
        texts.push_back(test::Texts(m_prompts).at(0));
        m_update->CloseIfOpen();
        return texts;
    };
    EXPECT_EQ(headings(), (std::vector<std::string>{"Active", "Name", "Folder"}));
    EXPECT_EQ(update(),
              (std::vector<std::string>{"Firmware Update", "Open", "Backup", "Update", "Cancel Update",
                                        "Please choose a valid update program first."}));

    // The same skin, a language file without the new keys.
    std::filesystem::create_directory_symlink(std::string(VELKARN_BIN_DIR) + "/Skins", m_dir.File("Skins"));
    std::ifstream in(std::string(VELKARN_BIN_DIR) + "/Lang0409.ini");
    std::string text;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("PROFILE_LIST_") && !line.starts_with("UPDATE_"))
            text += line + "\n";
    m_dir.Write("Lang0409.ini", text);
    SetAppPaths(PathTable::FromFolder(m_dir.Path()));
    EXPECT_EQ(headings(), (std::vector<std::string>{"激活", "名称", "路径"}));
    EXPECT_EQ(update(), (std::vector<std::string>{"Firmware Update", "Open", "Backup", "Update",
                                                  "Cancel Update", "请选择正确的更新文件! "}));
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
}

} // namespace
} // namespace velkarn
