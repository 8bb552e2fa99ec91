// The key assignment dialog driven as a user would, with real X input against
// the simulated keyboard: a key is clicked on the drawn keyboard, the new
// meaning chosen with the keyboard and the mouse, OK and then the main
// window's Apply pressed; the key map the keyboard received is checked.
#include "app_process.h"
#include "model/default_key_map.h"
#include "model/key_assignment.h"
#include "sim_memory.h"
#include "x_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <array>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

constexpr char kWriteKeyMap = 0x08;

// Bank `bank` of the simulated keyboard's memory, as saved to its state file
// at the end of each batch of reports.
std::optional<KeyMapImage> KeyboardBank(const QString& stateFile, int bank) {
    pylonet_sim::SimMemory memory;
    std::string why;
    if (pylonet_sim::LoadState(stateFile.toStdString(), memory, why) != pylonet_sim::LoadResult::kLoaded)
        return std::nullopt;
    KeyMapImage image{};
    std::copy_n(memory.keyMaps.begin() + bank * 512, 512, image.begin());
    return image;
}

// The action the keyboard's key map gives the key with this entry index; the
// key's position comes from the simulated keyboard's own default map.
std::optional<KeyAction> ActionOfEntryIndex(const KeyMapImage& image, int entry) {
    const KeyMapImage defaults = pylonet_sim::FactoryDefaultMatrix();
    for (int k = 0; k < kKeyPositionCount; ++k) {
        if (KeyIndexOf(PositionKeyCode(ActionAt(defaults, k))) == entry)
            return ActionAt(image, k);
    }
    return std::nullopt;
}

class AssignmentInputTest : public InputTest {
protected:
    // Clicks the key, waits for its dialog and runs choose in it; then OK.
    void Assign(AppProcess& app, const QString& window, const QString& key,
                const std::function<void(const QString& dialog)>& choose) {
        ASSERT_TRUE(m_x.Click(window, SkinCentre("Main.ini", key))) << key.toStdString();
        const auto dialog = m_x.WaitForWindow(app.Pid(), "Key Assignment");
        ASSERT_TRUE(dialog) << key.toStdString();
        QThread::msleep(200);
        choose(*dialog);
        QThread::msleep(100);
        ASSERT_TRUE(m_x.Click(*dialog, SkinCentre("Composite.ini", "CONTROL_OK")));
        QElapsedTimer t;
        t.start();
        while (m_x.Run({"search", "--all", "--onlyvisible", "--pid", QString::number(app.Pid()), "--name",
                        "Key Assignment"})
                   .has_value() &&
               t.elapsed() < 5000)
            QThread::msleep(50);
    }

    void Wheel(const QString& dialog, const QString& control, int downs) {
        const QPoint at = SkinCentre("Composite.ini", control);
        ASSERT_TRUE(
            m_x.Run({"mousemove", "--window", dialog, QString::number(at.x()), QString::number(at.y())}));
        QThread::msleep(80);
        for (int i = 0; i < downs; ++i) {
            ASSERT_TRUE(m_x.Run({"click", "5"}));
            QThread::msleep(40);
        }
    }
};

// A gets B from the keyboard, S the right mouse button, D Mute, F a function
// item and G1 the key C; one Apply sends them all.
TEST_F(AssignmentInputTest, KeysMouseMediaFunctionAndGKeyReachTheKeyboard) {
    AppProcess app;
    ASSERT_TRUE(app.Start(m_home.Environment(true)));
    ASSERT_TRUE(app.WaitForTrace("window shown")) << app.Output().toStdString();
    const auto window = m_x.WaitForWindow(app.Pid(), "Keyboard Settings");
    ASSERT_TRUE(window);
    QThread::msleep(300);
    const int before = CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap);

    Assign(app, *window, "KEY_01E", [this](const QString&) { ASSERT_TRUE(m_x.Run({"key", "b"})); });
    ASSERT_TRUE(app.WaitForTrace("key 1058 tooltip A -> Key (B)")) << app.Output().toStdString();
    Assign(app, *window, "KEY_01F", [this](const QString& dialog) {
        ASSERT_TRUE(m_x.Click(dialog, SkinCentre("Composite.ini", "FUNC_KEY_RADIO_MOU")));
        Wheel(dialog, "FUNC_KEY_COMBO_MOU", 1);
    });
    Assign(app, *window, "KEY_020", [this](const QString& dialog) {
        ASSERT_TRUE(m_x.Click(dialog, SkinCentre("Composite.ini", "CONTROL_MEDIA")));
        Wheel(dialog, "FUNC_MEDIA_SELECT", 7); // Mute
    });
    Assign(app, *window, "KEY_021", [this](const QString& dialog) {
        ASSERT_TRUE(m_x.Click(dialog, SkinCentre("Composite.ini", "CONTROL_FUNCTION")));
        Wheel(dialog, "FUNC_FUNCTION_SELECT", 2);
    });
    Assign(app, *window, "FUNC_G1", [this](const QString&) { ASSERT_TRUE(m_x.Run({"key", "c"})); });
    ASSERT_TRUE(app.WaitForTrace("key 1000 tooltip G1 -> Key (C)")) << app.Output().toStdString();
    // Nothing reaches the keyboard before Apply.
    EXPECT_EQ(CountCommand(SimReports(m_home.SimLogPath()), kWriteKeyMap), before);

    ASSERT_TRUE(m_x.Click(*window, SkinCentre("Main.ini", "CONTROL2_APPLY")));
    ASSERT_TRUE(app.WaitForTrace("apply done")) << app.Output().toStdString();
    // Apply sends only the chunks of the key map that changed: the whole map
    // is read back from the keyboard's memory once the batch has been saved.
    const QString stateFile = m_home.Root() + "/sim.state";
    const KeyAction aTypesB{kActionKeyboard, kKeyUsage, 0x05};
    std::optional<KeyMapImage> image;
    QElapsedTimer t;
    t.start();
    do {
        image = KeyboardBank(stateFile, 0);
        if (image && ActionOfEntryIndex(*image, 30) == aTypesB)
            break;
        QThread::msleep(50);
    } while (t.elapsed() < 8000);
    ASSERT_TRUE(image);

    struct Expected {
        const char* name;
        int entry;
        KeyAction action;
    };
    const uint16_t mute = MediaUsageTable()[7];
    const Expected expected[] = {
        {"A types B", 30, {kActionKeyboard, kKeyUsage, 0x05}},
        {"S clicks right", 31, {kActionMouse, kMouseButton, 0x02}},
        {"D mutes",
         32,
         {kActionConsumer, static_cast<uint8_t>(mute & 0xFF), static_cast<uint8_t>(mute >> 8)}},
        {"F copies", 33, {kActionMacro, kMacroFunction, 2}},
        {"G1 types C", 256, {kActionKeyboard, kKeyUsage, 0x06}},
        {"Q untouched", 16, {kActionKeyboard, kKeyUsage, 0x14}},
    };
    for (const Expected& e : expected) {
        const auto action = ActionOfEntryIndex(*image, e.entry);
        ASSERT_TRUE(action) << e.name;
        EXPECT_EQ(*action, e.action) << e.name << ": " << int(action->kind) << " " << int(action->p1) << " "
                                     << int(action->p2);
    }
}

} // namespace
} // namespace velkarn::test
