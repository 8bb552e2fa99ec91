// The lighting panel in the main window (offscreen), over a fake keyboard
// port: what its widgets send when clicked, what they show after "PROF",
// and that slider moves queued behind a write are gathered into one write.
#include "app/localisation.h"
#include "app/path_table.h"
#include "skin/bitmap_slider.h"
#include "skin/png_button.h"
#include "skin/skin_geometry.h"
#include "skin/window_message.h"
#include "store/user_settings.h"
#include "support/fake_keyboard_port.h"
#include "support/null_ports.h"
#include "support/temp_dir.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/profile_menu.h"
#include "ui/main/keyboard_view.h"
#include "ui/main/lighting_panel.h"
#include "ui/main/velkarn_dlg.h"
#include "ui_app.h"
#include "window_options.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

namespace id = lightid;

class LightingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        if (!QFile::exists(QString(VELKARN_BIN_DIR) + "/Skins/Main.ini"))
            GTEST_SKIP() << "needs the generated skin in " << VELKARN_BIN_DIR;
        SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
        m_port.cache = 0;
        m_store = std::make_unique<ProfileStore>(m_port);
        MainWindowOptions o = test::InProcessWindowOptions(*m_store);
        o.prompts = &m_prompts;
        m_window = std::make_unique<CVelkarnDlg>(std::move(o));
        ASSERT_TRUE(m_window->OnInitDialog());
        QCoreApplication::processEvents();
    }

    void Arrive() {
        m_window->WindowProc(kMsgProf, kTagProf, 0);
        Settle();
        m_port.Clear();
    }
    // Writes nobody waits for (the key table) are queued on the session:
    // done once everything queued before this has run.
    void Settle() {
        QCoreApplication::processEvents();
        m_window->TheSession().Run([] {});
    }
    LightingPanel& Panel() { return m_window->Lighting(); }
    bool Visible(int controlId) {
        QWidget* w = Panel().Control(controlId);
        return w && !w->isHidden();
    }

    test::XdgSandbox m_sandbox;
    test::FakeKeyboardPort m_port;
    test::NullPrompts m_prompts;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<CVelkarnDlg> m_window;
};

TEST_F(LightingPanelTest, TheToggleShowsTheModesControlsAndHidesThemAgain) {
    m_port.lighting[0] = 1;
    Arrive();
    EXPECT_FALSE(Visible(id::kModeBox));
    EXPECT_FALSE(Visible(id::kBrightnessSlider));

    m_window->CommandButton(id::kToggle)->click();
    EXPECT_EQ(m_port.Calls("WriteStatus").size(), 1u);
    EXPECT_TRUE(ReadLightingToggle());
    EXPECT_TRUE(Visible(id::kModeBox));
    EXPECT_TRUE(Visible(id::kSpeedSlider));
    EXPECT_TRUE(Visible(id::kColourBButton));
    EXPECT_FALSE(Visible(id::kColourAButton));
    EXPECT_FALSE(Visible(id::kUserModeBox));
    EXPECT_FALSE(Visible(id::kColour2Button));
    auto* box = qobject_cast<QComboBox*>(Panel().Control(id::kModeBox));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 19);
    EXPECT_EQ(box->itemText(19 - 1).toStdString(), LoadModeText("20", GetLanguageIndex()));

    m_window->CommandButton(id::kToggle)->click();
    EXPECT_FALSE(ReadLightingToggle());
    EXPECT_FALSE(Visible(id::kModeBox));
    EXPECT_TRUE(m_window->CommandButton(cmd::kReport1)->isHidden());
}

TEST_F(LightingPanelTest, TheUserModeFromTheKeyboardPaintsClickedKeys) {
    m_port.SetModes({1, 2, 20});
    m_port.lighting[0] = 20;
    WriteLightingToggle(true);
    WriteModeSettings(0, 0, {0, MakeColour(0, 0, 0), MakeColour(1, 2, 3)});
    Arrive();
    auto* box = qobject_cast<QComboBox*>(Panel().Control(id::kModeBox));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_TRUE(Visible(id::kUserModeBox));
    EXPECT_TRUE(Visible(id::kTool0));

    m_window->View().Button(1058)->click(); // A: painted, no assignment dialog
    const auto writes = m_port.Calls("WriteKeyColours");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 55);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadKeyColour(0, 0, 55).colour, MakeColour(1, 2, 3));

    // Choosing another mode in the box writes it; painting stops.
    box->setCurrentIndex(0);
    emit box->activated(0);
    ASSERT_FALSE(m_port.Calls("WriteLightingTable").empty());
    EXPECT_EQ(m_port.Calls("WriteLightingTable")[0].bytes, std::vector<uint8_t>{1});
    m_port.Clear();
    m_window->View().Button(1058)->click();
    EXPECT_TRUE(m_port.Calls("WriteKeyColours").empty());
}

TEST_F(LightingPanelTest, SliderMovesQueuedBehindAWriteBecomeOneWrite) {
    m_port.lighting[0] = 1;
    m_port.lighting[1] = 4;
    WriteLightingToggle(true);
    Arrive();
    for (int position : {3, 1, 2, 0})
        PostWindowMessage(&Panel(), kMsgSlider, id::kBrightnessSlider, position);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto writes = m_port.Calls("WriteLightingTable");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 1);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0});
    auto* slider = qobject_cast<CBitmapSlider*>(Panel().Control(id::kBrightnessSlider));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPos(), 0);
    // The speed slider's right end is speed 0.
    PostWindowMessage(&Panel(), kMsgSlider, id::kSpeedSlider, 4);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_port.lighting[2], 0);
}

// A switch made outside the panel (here the tray's profile menu) moves the
// panel to the keyboard's new profile: the profile bar shows it and the next
// change is written to that profile's record, not to the old one's.
TEST_F(LightingPanelTest, AfterATrayMenuSwitchChangesGoToTheNewProfilesRecord) {
    for (const size_t p : {size_t{0}, size_t{42}}) {
        m_port.lighting[p + 0] = 1;
        m_port.lighting[p + 1] = 4;
    }
    WriteLightingToggle(true);
    Arrive();
    m_window->OnCommand(kProfileMenuFirstProfileId + 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_port.status[kStatusActiveProfile], 1);
    EXPECT_TRUE(m_window->CommandButton(cmd::kProfile2)->Extra());
    EXPECT_FALSE(m_window->CommandButton(cmd::kProfile1)->Extra());

    m_port.Clear();
    PostWindowMessage(&Panel(), kMsgSlider, id::kBrightnessSlider, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto writes = m_port.Calls("WriteLightingTable");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 42 + 1);
    EXPECT_EQ(m_port.lighting[42 + 1], 0);
    EXPECT_EQ(m_port.lighting[1], 4) << "the old profile's record was written";
}

// A profile button (with the user mode in the keyboard's mode list) gives
// the panel that profile's user modes and sends its per-key table, and
// switches the lighting toggle off.
TEST_F(LightingPanelTest, AProfileButtonLoadsItsUserModesAndSwitchesTheLightingOff) {
    m_port.SetModes({1, 2, 20});
    m_port.lighting[0] = 20;
    WriteLightingToggle(true);
    WriteModeName(1, 0, "Second profile's");
    Arrive();
    auto* names = qobject_cast<QComboBox*>(Panel().Control(id::kUserModeBox));
    ASSERT_NE(names, nullptr);
    ASSERT_NE(names->itemText(0).toStdString(), "Second profile's");
    ASSERT_TRUE(Visible(id::kModeBox));

    m_window->OnCommand(cmd::kProfile2);
    Settle();
    EXPECT_EQ(names->itemText(0).toStdString(), "Second profile's");
    EXPECT_EQ(m_port.Calls("WriteKeyColours").size(), 7u);
    EXPECT_FALSE(ReadLightingToggle());
    EXPECT_FALSE(Panel().LightingOn());
    EXPECT_FALSE(Visible(id::kModeBox));
}

// The panel shows the keyboard's state again after every write; a slider
// the user is still dragging must keep the mouse's step, or the release
// sends the older step back to the keyboard after the newer one.
TEST_F(LightingPanelTest, ASliderBeingDraggedKeepsTheStepTheMouseGaveIt) {
    m_port.lighting[0] = 1;
    m_port.lighting[1] = 4;
    WriteLightingToggle(true);
    Arrive();
    auto* slider = qobject_cast<CBitmapSlider*>(Panel().Control(id::kBrightnessSlider));
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->GetPos(), 4);
    const SliderRange range{0, 4, false, slider->width()};
    auto mouse = [&](QEvent::Type type, int position) {
        const QPointF at(SliderPixelOfPosition(range, position), slider->height() / 2.0);
        QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    mouse(QEvent::MouseButtonPress, 4);
    mouse(QEvent::MouseMove, 2);
    Panel().RefreshPanel(); // the keyboard still holds 4: the step to 2 is not written yet
    EXPECT_EQ(slider->GetPos(), 2);
    mouse(QEvent::MouseButtonRelease, 2);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_port.lighting[1], 2);
    EXPECT_EQ(slider->GetPos(), 2);
}

} // namespace
} // namespace velkarn

namespace velkarn {
namespace {

TEST_F(LightingPanelTest, ThePreviewFramesTheKeysWhileTheToggleIsOn) {
    m_port.SetModes({4, 7});
    m_port.lighting[0] = 4; // colour cycle: every key one colour
    WriteLightingToggle(true);
    Arrive();
    CPngButton* a = m_window->View().Button(1058);
    CPngButton* space = m_window->View().Button(1086);
    ASSERT_TRUE(a && space);
    Panel().OnTimer(kTimerPreview);
    ASSERT_TRUE(a->FrameOn());
    const QColor first = a->FrameColour();
    EXPECT_EQ(space->FrameColour(), first);
    Panel().OnTimer(kTimerPreview);
    EXPECT_NE(a->FrameColour(), first); // it moves on every tick
    EXPECT_EQ(space->FrameColour(), a->FrameColour());
    EXPECT_TRUE(m_window->Timers().IsActive(kTimerPreview));

    // A clearing code takes the frames away.
    auto* box = qobject_cast<QComboBox*>(Panel().Control(id::kModeBox));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(1);
    emit box->activated(1);
    Panel().OnTimer(kTimerPreview);
    EXPECT_FALSE(a->FrameOn());

    // Off: the tick no longer draws, and the keys show their own looks.
    box->setCurrentIndex(0);
    emit box->activated(0);
    Panel().OnTimer(kTimerPreview);
    ASSERT_TRUE(a->FrameOn());
    m_window->CommandButton(id::kToggle)->click();
    EXPECT_FALSE(a->FrameOn());
    Panel().OnTimer(kTimerPreview);
    EXPECT_FALSE(a->FrameOn());
    EXPECT_FALSE(space->FrameOn());
}

// A code the keyboard lists but its mode write does not know (19) sends
// nothing; the preview still clears, as for every code it has no effect for,
// instead of playing the effect chosen before.
TEST_F(LightingPanelTest, ThePreviewOfACodeTheModeWriteDoesNotKnowClears) {
    m_port.SetModes({4, 19});
    m_port.lighting[0] = 4;
    WriteLightingToggle(true);
    Arrive();
    CPngButton* a = m_window->View().Button(1058);
    ASSERT_NE(a, nullptr);
    Panel().OnTimer(kTimerPreview);
    ASSERT_TRUE(a->FrameOn());
    auto* box = qobject_cast<QComboBox*>(Panel().Control(id::kModeBox));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(m_port.Calls("WriteLightingTable").empty());
    Panel().OnTimer(kTimerPreview);
    EXPECT_FALSE(a->FrameOn());
    Panel().OnTimer(kTimerPreview);
    EXPECT_FALSE(a->FrameOn());
}

} // namespace
} // namespace velkarn
