// The key assignment dialog in this process (offscreen), opened from the main
// window over a store with a fake keyboard port: key capture, the tabs, Apply
// into the store with the keys' looks and tooltips, macro-only opening, the
// keyboard grab, the on-screen keyboard button and a missing skin picture.
#include "app/localisation.h"
#include "app/path_table.h"
#include "app/settings_key.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "model/key_event.h"
#include "platform/safe_format.h"
#include "skin/png_button.h"
#include "support/fake_keyboard.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/dialogs/composite_dialog.h"
#include "ui/dialogs/macro_tab.h"
#include "ui/logic/main_messages.h"
#include "ui/main/velkarn_dlg.h"
#include "ui_app.h"
#include "window_options.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <mutex>

namespace velkarn {
namespace {

constexpr int kKeyA = 1058;
constexpr int kEntryA = 30;

using SilentPrompts = test::ScriptedPrompts;

// A key event as the window system gives it: the evdev code + 8 as the native scan code.
void SendKey(QWidget* to, uint32_t evdev, int qtKey, bool release = false, bool repeat = false) {
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, qtKey, Qt::NoModifier,
                    evdev + kNativeScanCodeOffset, 0, 0, QString(), repeat);
    QApplication::sendEvent(to, &event);
}

class CompositeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Composite.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        m_store = std::make_unique<ProfileStore>(m_port);
        MainWindowOptions o = test::InProcessWindowOptions(*m_store);
        o.prompts = &m_prompts;
        m_window = std::make_unique<CVelkarnDlg>(std::move(o));
        CompositeOptions d;
        d.findOnScreenKeyboard = [this] { return m_osk; };
        d.startProgram = [this](const std::string& program) {
            m_started.push_back(program);
            return true;
        };
        d.prompts = &m_prompts;
        m_dialog = new Velkarn_DlgComposite(m_window.get(), *m_store, d);
        WindowDialogs dialogs;
        dialogs.assignment = m_dialog;
        m_window->SetDialogs(dialogs);
        ASSERT_TRUE(m_window->OnInitDialog());
        QCoreApplication::processEvents(); // "INIT"
        m_window->WindowProc(kMsgProf, kTagProf, 0);
        m_window->show();
    }

    void TearDown() override {
        if (m_dialog)
            m_dialog->CloseIfOpen();
        m_window.reset();
    }

    // Clicks a key of the drawn keyboard and runs act while its dialog is open.
    void ClickKey(int controlId, const std::function<void(Velkarn_DlgComposite&)>& act) {
        bool ran = false;
        QTimer::singleShot(0, m_dialog, [&] {
            ran = true;
            EXPECT_TRUE(m_dialog->isVisible());
            act(*m_dialog);
            m_dialog->CloseIfOpen(); // nothing left open when act did not close it
        });
        m_window->View().Button(controlId)->click();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(m_dialog->IsOpen());
    }

    KeyEntryView Entry(int entry) {
        return KeyEntryView(m_store->Block()->Area(m_port.cache).subspan(entry * 16).first<16>());
    }

    // The store holds one macro, "played" (id 1, one action), and key B plays it.
    void StoreAMacroThatBPlays() {
        std::lock_guard lock(m_store->StoreLock());
        m_store->Macros().resize(1);
        m_store->Macros()[0].SetId(1);
        m_store->Macros()[0].SetName(u"played");
        m_store->Macros()[0].AppendAction({10, 0x1E, kMacroPress});
        KeyEntryView b = Entry(48);
        b.SetType(kAssignMacro);
        b.SetValue(1);
    }

    QString Tooltip(int controlId) { return m_window->View().Button(controlId)->toolTip(); }

    test::XdgSandbox m_sandbox;
    test::NoKeyboard m_port;
    std::unique_ptr<ProfileStore> m_store;
    SilentPrompts m_prompts;
    std::unique_ptr<CVelkarnDlg> m_window;
    Velkarn_DlgComposite* m_dialog = nullptr;
    std::string m_osk;
    std::vector<std::string> m_started;
};

TEST_F(CompositeDialogTest, PressingBOnAAssignsItAndRefreshesTheKey) {
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        EXPECT_EQ(d.State().Tab(), AssignmentTab::kSingleKey);
        EXPECT_TRUE(d.Capturing());
        EXPECT_EQ(QWidget::keyboardGrabber(), &d);
        // Beside the key: its top-left corner at the key's bottom-right one.
        QWidget* key = m_window->View().Button(kKeyA);
        const QPoint corner = key->mapToGlobal(QPoint(key->width(), key->height()));
        const QRect screen = key->screen()->availableGeometry();
        if (corner.x() + d.width() <= screen.right() + 1 && corner.y() + d.height() <= screen.bottom() + 1) {
            EXPECT_EQ(d.pos(), corner);
        }

        SendKey(&d, KEY_B, Qt::Key_B);
        SendKey(&d, KEY_B, Qt::Key_B, false, true);
        SendKey(&d, KEY_B, Qt::Key_B, true);
        EXPECT_EQ(d.KeyField()->text().toStdString(), KeyName(0x30));
        // Enter is captured like any key and does not close the dialog.
        SendKey(&d, KEY_ENTER, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.State().CapturedKey(), 0x1C);
        SendKey(&d, KEY_B, Qt::Key_B);
        EXPECT_EQ(Entry(kEntryA).Type(), 0); // nothing reaches the store before OK
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignKey);
    EXPECT_EQ(Entry(kEntryA).Value(), 0x30u);
    EXPECT_TRUE(m_window->ApplyPending());
    EXPECT_EQ(Tooltip(kKeyA).toStdString(), "A" + Text("KEY_PROMPT_SET") + Text("KEY_PROMPT_SINGLE") + "B)");
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    // Reopened: B is shown; A pressed on A's own dialog gives the default back.
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_EQ(d.KeyField()->text().toStdString(), KeyName(0x30));
        SendKey(&d, KEY_A, Qt::Key_A);
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignDefault);
    EXPECT_FALSE(m_window->View().Button(kKeyA)->Extra());
}

TEST_F(CompositeDialogTest, MouseMediaAndFunctionChoices) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        d.MouBox()->click();
        EXPECT_TRUE(d.MouseList()->isEnabled());
        EXPECT_FALSE(d.KeyField()->isEnabled());
        d.MouseList()->setCurrentIndex(2);
        SendKey(&d, KEY_B, Qt::Key_B); // swallowed in MOU mode
        d.Apply();
        d.Button(composite::kTabMedia)->click();
        EXPECT_FALSE(d.Capturing());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(d.MediaList()->count(), kMediaCount);
        d.OnCommand(composite::kCancel);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignKey);
    EXPECT_EQ(Entry(kEntryA).Value(), kMouseMiddleCode); // Apply, then Cancel kept it

    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_TRUE(d.MouBox()->isChecked());
        EXPECT_EQ(d.MouseList()->currentIndex(), 2);
        d.Button(composite::kTabMedia)->click();
        d.MediaList()->setCurrentIndex(7);
        // Escape and Enter reach the dialog now (no capture) and do nothing.
        SendKey(&d, KEY_ESC, Qt::Key_Escape);
        SendKey(&d, KEY_ENTER, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignMedia);
    EXPECT_EQ(Entry(kEntryA).Value(), 7u);
    EXPECT_EQ(Tooltip(kKeyA).toStdString(),
              "A" + Text("KEY_PROMPT_SET") + Text("KEY_PROMPT_MEDIA") + KeyName(MediaKeyTable()[7]) + ")");

    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_EQ(d.State().Tab(), AssignmentTab::kMedia);
        EXPECT_EQ(d.MediaList()->currentIndex(), 7);
        d.Button(composite::kTabFunction)->click();
        d.FunctionList()->setCurrentIndex(3);
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignFunction);
    EXPECT_EQ(Entry(kEntryA).Value(), 3u);
}

TEST_F(CompositeDialogTest, TextEntryOpensEmptyAndApplyFreesItsText) {
    {
        std::lock_guard lock(m_store->StoreLock());
        Entry(kEntryA).SetType(kAssignText);
        Entry(kEntryA).SetValue(40);
        ASSERT_TRUE(m_store->Texts().Set(TextSlotIndex(m_port.cache, kEntryA), u"typed text"));
    }
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_EQ(d.State().Tab(), AssignmentTab::kSingleKey);
        EXPECT_TRUE(d.KbBox()->isChecked());
        EXPECT_TRUE(d.KeyField()->text().isEmpty());
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignText);
    EXPECT_EQ(Entry(kEntryA).Value(), 0u);
    EXPECT_TRUE(m_store->Texts().Slot(TextSlotIndex(m_port.cache, kEntryA)).Empty());
    EXPECT_EQ(m_store->Texts().Total(), 0);
}

TEST_F(CompositeDialogTest, G9OpensAsMacroEditorCentredAndAppliesAMacro) {
    {
        std::lock_guard lock(m_store->StoreLock());
        m_store->Macros().resize(2);
        m_store->Macros()[0].SetId(5);
        m_store->Macros()[0].SetName(u"first");
        m_store->Macros()[1].SetId(6);
        m_store->Macros()[1].SetName(u"second");
        m_store->Macros()[1].SetCycleCount(4);
    }
    const int g9 = kGKeyControlIds[8];
    ClickKey(g9, [](Velkarn_DlgComposite& d) {
        EXPECT_EQ(d.State().Tab(), AssignmentTab::kMacro);
        EXPECT_FALSE(d.Capturing());
        for (int id : {composite::kTabKey, composite::kTabMedia, composite::kTabFunction, composite::kClear})
            EXPECT_FALSE(d.Button(id)->isEnabled()) << id;
        EXPECT_TRUE(d.Button(composite::kTabKey)->text().isEmpty());
        EXPECT_EQ(d.windowTitle().toStdString(), Text("MACRO_EDIT_TISHI"));
        const QRect screen = d.screen()->availableGeometry();
        EXPECT_NEAR(d.geometry().center().x(), screen.center().x(), 1);
        EXPECT_NEAR(d.geometry().center().y(), screen.center().y(), 1);
        EXPECT_EQ(d.Macros().MacroList()->currentIndex(), 0); // no macro had G9's value
        // The record-delays setting is written back as it was read (missing: 0).
        EXPECT_FALSE(d.Macros().RecordDelays()->isChecked());
        EXPECT_EQ(ReadProfileString(Text("MACRO_ACTION_RECORD_DELAY"), ""), "0");
        d.Macros().MacroList()->setCurrentIndex(1);
        EXPECT_EQ(d.Macros().Cycles()->text(), "4");
        d.Macros().Cycles()->setText("7");
        d.OnCommand(composite::kOk);
    });
    const int g9Entry = kGKeyEntryFirst + 8;
    EXPECT_EQ(Entry(g9Entry).Type(), kAssignMacro);
    EXPECT_EQ(Entry(g9Entry).Value(), 6u);
    EXPECT_EQ(Entry(g9Entry).Code(), 7);

    // The macro button opens the same, and the next key is a key dialog again.
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_TRUE(d.Button(composite::kTabKey)->isEnabled());
        EXPECT_EQ(d.windowTitle().toStdString(), Text("KEY_SETTING_TISHI"));
    });
}

TEST_F(CompositeDialogTest, WinKeyIsCapturedEvenWithMouSelected) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        d.MouBox()->click();
        SendKey(&d, KEY_LEFTMETA, Qt::Key_Super_L);
        EXPECT_EQ(d.State().CapturedKey(), 0x15B);
        EXPECT_TRUE(d.KbBox()->isChecked());
        SendKey(&d, KEY_LEFTMETA, Qt::Key_Super_L, true);
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignKey);
    EXPECT_EQ(Entry(kEntryA).Value(), 0x15Bu);
}

// Here (offscreen) nothing can pass the desktop's shortcut keys to the
// dialog, as on a Wayland desktop without shortcut inhibition: the dialog says
// so and offers those keys in a list.
TEST_F(CompositeDialogTest, WithoutAGrabTheDesktopsKeysArePickedFromAList) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_TRUE(d.GrabNotice()->isVisible());
        EXPECT_EQ(d.GrabNotice()->text().toStdString(), Text("COMPOSITE_PROMPT_NO_GRAB"));
        QComboBox* list = d.KeptKeyList();
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(list->currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        EXPECT_EQ(items, (QStringList{"Left Win", "Right Win", "Menu", "Print Screen"}));
        d.MouBox()->click();
        list->activated(3);
        EXPECT_EQ(d.KeyField()->text().toStdString(), KeyName(0x137));
        EXPECT_TRUE(d.KbBox()->isChecked());
        EXPECT_EQ(list->currentIndex(), -1);
        // Only the single-key tab catches keys.
        d.OnCommand(composite::kTabMedia);
        EXPECT_FALSE(list->isVisible());
        EXPECT_FALSE(d.GrabNotice()->isVisible());
        d.OnCommand(composite::kTabKey);
        EXPECT_TRUE(list->isVisible());
        d.OnCommand(composite::kOk);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignKey);
    EXPECT_EQ(Entry(kEntryA).Value(), 0x137u);
}

TEST_F(CompositeDialogTest, OnScreenKeyboardButton) {
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        EXPECT_FALSE(d.Button(composite::kOsk)->isEnabled());
        EXPECT_EQ(d.Button(composite::kOsk)->toolTip().toStdString(), Text("COMPOSITE_PROMPT_NO_OSK"));
        d.OnCommand(composite::kOsk);
        EXPECT_TRUE(m_started.empty());
    });
    m_osk = "/usr/bin/onboard";
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        ASSERT_TRUE(d.Button(composite::kOsk)->isEnabled());
        EXPECT_EQ(d.Button(composite::kOsk)->toolTip().toStdString(), Text("COMPOSITE_PROMPT_OSK"));
        d.Button(composite::kOsk)->click();
    });
    EXPECT_EQ(m_started, std::vector<std::string>{"/usr/bin/onboard"});
}

TEST_F(CompositeDialogTest, KeyboardRemovedClosesTheDialogAndItsGrab) {
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        SendKey(&d, KEY_B, Qt::Key_B);
        m_window->OnKeyboardRemoved();
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    });
    EXPECT_EQ(Entry(kEntryA).Type(), 0); // closing discards
}

// The macro tab's controls carry the ids the dialog's control table gives
// them, not those of the key field and the media and function lists.
TEST_F(CompositeDialogTest, MacroTabControlsCarryTheirOwnIds) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        d.OnCommand(composite::kTabMacro);
        const auto named = [&d](int id) { return d.findChildren<QWidget*>(QString::number(id)); };
        ASSERT_EQ(named(composite::kMacroAdd).size(), 1);
        EXPECT_NE(qobject_cast<QAbstractButton*>(named(composite::kMacroAdd)[0]), nullptr);
        ASSERT_EQ(named(composite::kMacroDelete).size(), 1);
        EXPECT_NE(qobject_cast<QAbstractButton*>(named(composite::kMacroDelete)[0]), nullptr);
        ASSERT_EQ(named(composite::kActionList).size(), 1);
        EXPECT_EQ(named(composite::kActionList)[0], d.Macros().ActionList());
        for (int id : {composite::kKeyField, composite::kMediaList, composite::kFunctionList})
            EXPECT_EQ(named(id).size(), 1) << id;
        EXPECT_EQ(d.findChild<QWidget*>("1021")->toolTip().toStdString(), Text("A_DELETE"));
        EXPECT_EQ(d.findChild<QWidget*>("1022")->toolTip().toStdString(), Text("A_CLEAR"));
    });
}

// The macro tab's buttons are image buttons drawn from the macro tab's skin
// pictures like the rest of the dialog, captioned and explained in the
// language file's words.
TEST_F(CompositeDialogTest, MacroTabButtonsAreSkinnedAndWorded) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        d.OnCommand(composite::kTabMacro);
        d.Macros().AddMacro(); // every button lit
        QCoreApplication::processEvents();
        const QImage normal(QString::fromStdString(AppPaths().baseDirectory + "Skins/macro_normal.jpg"));
        ASSERT_FALSE(normal.isNull());
        const auto button = [&d](int id) {
            return qobject_cast<CPngButton*>(d.findChild<QWidget*>(QString::number(id)));
        };
        struct Row {
            int id;
            const char* caption;
            const char* tooltip;
        };
        const Row rows[] = {{composite::kMacroAdd, "PROFILE_ADD", nullptr},
                            {composite::kMacroDelete, "PROFILE_DELETE", nullptr},
                            {1020, "A_RECORD", nullptr},
                            {1021, "A_DELETE", "A_DELETE"},
                            {1022, "A_CLEAR", "A_CLEAR"},
                            {1023, nullptr, "A_TOP"},
                            {1024, nullptr, "A_UP"},
                            {1025, nullptr, "A_DOWN"},
                            {1026, nullptr, "A_BOTTOM"}};
        for (const Row& row : rows) {
            CPngButton* b = button(row.id);
            ASSERT_NE(b, nullptr) << row.id;
            EXPECT_TRUE(b->isVisible() && b->isEnabled()) << row.id;
            EXPECT_EQ(b->text().toStdString(), row.caption ? Text(row.caption) : "") << row.id;
            EXPECT_EQ(b->CaptionTextOn(), row.caption != nullptr) << row.id;
            if (row.tooltip) {
                EXPECT_EQ(b->toolTip().toStdString(), Text(row.tooltip)) << row.id;
            }
            // A button without a caption is exactly its part of the skin's
            // picture (image buttons cut their look one pixel up and left).
            if (!row.caption) {
                EXPECT_EQ(b->grab().toImage().convertToFormat(QImage::Format_RGB32),
                          normal.copy(b->geometry().translated(-1, -1)).convertToFormat(QImage::Format_RGB32))
                    << row.id;
            }
        }
        // Recording shows the record button pressed and says how to stop.
        CPngButton* record = button(1020);
        record->click();
        ASSERT_TRUE(d.Macros().Recording());
        EXPECT_TRUE(record->Extra());
        EXPECT_EQ(record->text().toStdString(), Text("MACRO_ACTION_STOP_RECORD"));
        record->click();
        EXPECT_FALSE(record->Extra());
        EXPECT_EQ(record->text().toStdString(), Text("MACRO_ACTION_RECORD"));
    });
}

// The dialog's Apply is lit only while it holds a change not yet applied.
TEST_F(CompositeDialogTest, ApplyIsEnabledOnlyWhileSomethingChanged) {
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        CPngButton* apply = d.Button(composite::kApply);
        EXPECT_FALSE(apply->isEnabled()) << "at opening";
        SendKey(&d, KEY_B, Qt::Key_B);
        EXPECT_TRUE(apply->isEnabled()) << "a captured key";
        d.Apply();
        EXPECT_FALSE(apply->isEnabled()) << "applied";
        d.MouBox()->click();
        EXPECT_TRUE(apply->isEnabled()) << "MOU";
        d.Apply();
        d.MouseList()->setCurrentIndex(3);
        EXPECT_TRUE(apply->isEnabled()) << "a mouse item";
        d.Apply();
        d.Button(composite::kTabMacro)->click();
        EXPECT_TRUE(apply->isEnabled()) << "the macro tab";
        d.Apply();
        EXPECT_FALSE(apply->isEnabled());
        d.Macros().AddMacro();
        EXPECT_TRUE(apply->isEnabled()) << "a new macro";
        d.Apply();
        d.Macros().Cycles()->setText("3");
        EXPECT_TRUE(apply->isEnabled()) << "the cycle count";
    });
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        EXPECT_FALSE(d.Button(composite::kApply)->isEnabled()) << "reopened";
    });
}

// A removal while the delay message box of OK's macro part is up closes the
// dialog; the emptied editor must not replace the store's macros then.
TEST_F(CompositeDialogTest, RemovalDuringTheDelayBoxOfOkLeavesTheMacrosAlone) {
    StoreAMacroThatBPlays();
    m_prompts.onOk = [this] { m_window->OnKeyboardRemoved(); };
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        d.OnCommand(composite::kTabMacro);
        MacroTab& tab = d.Macros();
        ASSERT_EQ(tab.ActionList()->model()->rowCount(), 1);
        QApplication::setActiveWindow(&d); // offscreen windows get no focus of their own
        tab.EditCell(0, 2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the delay cell's editor has the focus";
        editor->setText("50000");
        d.OnCommand(composite::kOk);
        EXPECT_EQ(Texts(m_prompts),
                  std::vector<std::string>{FormatInt(Text("MACRO_ACTION_ERR_DELAY_MAX"), 40000)});
        EXPECT_FALSE(d.IsOpen());
    });
    std::lock_guard lock(m_store->StoreLock());
    ASSERT_EQ(m_store->Macros().size(), 1u);
    EXPECT_EQ(m_store->Macros()[0].Name(), u"played");
    EXPECT_EQ(Entry(48).Type(), kAssignMacro);
    EXPECT_EQ(Entry(kEntryA).Type(), 0);
}

// With the keyboard's active profile unknown the key cannot be written: OK
// says so and keeps the dialog with the choice; once the keyboard answers
// again the same OK applies it.
TEST_F(CompositeDialogTest, OkThatCannotWriteTheKeySaysSoAndKeepsTheDialog) {
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        SendKey(&d, KEY_B, Qt::Key_B);
        m_port.cache = -1;
        d.OnCommand(composite::kOk);
        EXPECT_EQ(Texts(m_prompts), std::vector<std::string>{Text("KEY_APPLY_FAILED")});
        EXPECT_TRUE(d.IsOpen());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.State().CapturedKey(), 0x30);
        EXPECT_FALSE(m_window->ApplyPending());
        m_port.cache = 0;
        d.OnCommand(composite::kOk);
        EXPECT_FALSE(d.IsOpen());
    });
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignKey);
    EXPECT_EQ(Entry(kEntryA).Value(), 0x30u);
}

TEST(CompositeDialogSkin, MissingPictureEndsTheProgramNamingIt) {
    test::App();
    const std::filesystem::path built = std::filesystem::path(VELKARN_BIN_DIR) / "Skins";
    if (!std::filesystem::exists(built / "Composite.ini"))
        GTEST_SKIP() << "needs the generated skin";
    test::TempDir dir;
    std::filesystem::copy(built, std::filesystem::path(dir.Path()) / "Skins");
    std::filesystem::remove(std::filesystem::path(dir.Path()) / "Skins" / "media_over.jpg");
    SetAppPaths(PathTable::FromFolder(dir.Path() + "/"));
    int exits = 0;
    SetSkinExitFunction([&exits](int code) {
        EXPECT_EQ(code, 0);
        ++exits;
    });
    test::NoKeyboard port;
    ProfileStore store(port);
    Velkarn_DlgComposite dialog(nullptr, store);
    KeyTarget target;
    target.controlId = kKeyA;
    target.entry = kEntryA;
    EXPECT_FALSE(dialog.Open(target));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(dialog.IsOpen());
    SetSkinExitFunction(nullptr);
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
}

// The macro tab edits private copies; Apply hands them to the store, and a
// deleted macro that a key plays is asked about and leaves that key.
TEST_F(CompositeDialogTest, MacroTabAddsEditsAndDeletesThroughApply) {
    StoreAMacroThatBPlays();
    m_prompts.yes = true;
    ClickKey(kKeyA, [this](Velkarn_DlgComposite& d) {
        d.OnCommand(composite::kTabMacro);
        MacroTab& tab = d.Macros();
        ASSERT_EQ(tab.MacroList()->count(), 1);
        tab.AddMacro();
        // New names count on for as long as the program runs, so the number
        // depends on the tests that ran before in this process.
        const std::string name = tab.MacroList()->currentText().toStdString();
        const std::string prefix = Text("MACRO_NEW_PREFIX");
        ASSERT_TRUE(name.starts_with(prefix)) << name;
        EXPECT_GE(std::atoi(name.c_str() + prefix.size()), 1) << name;
        EXPECT_EQ(tab.ActionList()->model()->rowCount(), 0);
        tab.MacroList()->setCurrentIndex(0);
        EXPECT_EQ(tab.ActionList()->model()->rowCount(), 1);
        tab.DeleteMacro();
        ASSERT_EQ(m_prompts.calls.size(), 1u);
        EXPECT_EQ(m_prompts.calls[0].text, Text("MACRO_DELETE_CONFIRM_OF_KEYS"));
        EXPECT_EQ(tab.MacroList()->count(), 1);
        // Nothing reaches the store before Apply.
        std::lock_guard lock(m_store->StoreLock());
        EXPECT_EQ(m_store->Macros()[0].Name(), u"played");
    });
    // Closing without Apply kept the store as it was.
    EXPECT_EQ(Entry(48).Type(), kAssignMacro);
    ClickKey(kKeyA, [](Velkarn_DlgComposite& d) {
        d.OnCommand(composite::kTabMacro);
        d.Macros().DeleteMacro();
        d.Macros().AddMacro();
        d.OnCommand(composite::kOk);
    });
    {
        std::lock_guard lock(m_store->StoreLock());
        ASSERT_EQ(m_store->Macros().size(), 1u);
        EXPECT_FALSE(m_store->Macros()[0].IsNew());
        // The new macro took the freed id 1, so B no longer plays a macro and A plays the new one.
        EXPECT_EQ(m_store->Macros()[0].Id(), 1);
    }
    EXPECT_NE(Entry(48).Type(), kAssignMacro);
    EXPECT_EQ(Entry(kEntryA).Type(), kAssignMacro);
    EXPECT_EQ(Entry(kEntryA).Value(), 1u);
}

} // namespace
} // namespace velkarn
