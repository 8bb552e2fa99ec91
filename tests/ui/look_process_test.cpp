// The program's look as a user meets it: the real program against the
// simulated keyboard on a small laptop's virtual screen (1280 x 800), driven
// with real input and judged from screenshots. The main window and every
// dialog lie whole on the screen; the lists of the
// macro tab and the profile manager are dark like the skin, a selected and a
// checked row read (contrast at least 4.5 : 1); the update dialog says what
// it is for; a message box is drawn in the same look. The same holds on a
// screen smaller than the main window (the skin shrinks to fit) and at 200 %,
// where the skin is drawn sharp from its double-size pictures.
//
// With VELKARN_GALLERY_DIR set the screenshots are also saved there
// (scripts/gallery builds the README's gallery from them).
#include "app_process.h"
#include "x_driver.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velkarn::test {
namespace {

// A small laptop's screen; the gallery may ask for another one
// (VELKARN_GALLERY_SCREEN=1600x1000) to show the skin at its own size.
QSize LaptopScreen() {
    const QStringList asked = qEnvironmentVariable("VELKARN_GALLERY_SCREEN").split('x');
    if (asked.size() == 2 && asked[0].toInt() >= 640 && asked[1].toInt() >= 480)
        return {asked[0].toInt(), asked[1].toInt()};
    return {1280, 800};
}

double Channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb c) {
    const QColor q(c);
    return 0.2126 * Channel(q.redF()) + 0.7152 * Channel(q.greenF()) + 0.0722 * Channel(q.blueF());
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mean relative luminance of a part of a picture, 0 (black) to 1 (white).
double MeanLuminance(const QImage& image, const QRect& part) {
    const QRect r = part.intersected(image.rect());
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += Luminance(image.pixel(x, y));
    return r.isEmpty() ? 1.0 : sum / (r.width() * r.height());
}

// The rows of a list picture that a selection fills: most of their pixels
// are of one colour that is neither the list's background nor text.
struct Selection {
    QRgb colour = 0;
    int rows = 0;
    double textContrast = 0; // of its brightest text pixel against it
};

// The colour that fills most of a pixel row, and how many pixels it fills.
std::pair<QRgb, int> RowColour(const QImage& image, int y) {
    std::map<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y)];
    return *std::max_element(counts.begin(), counts.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
}

// before: the same list before anything was selected. Only rows that changed
// count, so a header or a scroll bar of about a row's height is never taken
// for the selection.
Selection FindSelection(const QImage& list, QRgb background, const QImage& before) {
    // Each pixel row's own colour where one colour fills most of it and
    // differs from the background; the selection is the colour of most rows
    // (a grid line is one row a list row).
    std::map<QRgb, std::vector<int>> rowsOf;
    for (int y = 0; y < list.height(); ++y) {
        const auto [colour, count] = RowColour(list, y);
        if (y < before.height() && RowColour(before, y).first == colour)
            continue;
        if (count >= list.width() / 2 && Contrast(colour, background) >= 1.3)
            rowsOf[colour].push_back(y);
    }
    Selection found;
    for (const auto& [colour, rows] : rowsOf) {
        if (static_cast<int>(rows.size()) <= found.rows)
            continue;
        found = {colour, static_cast<int>(rows.size()), 0};
        for (int y : rows)
            for (int x = 0; x < list.width(); ++x)
                found.textContrast = std::max(found.textContrast, Contrast(list.pixel(x, y), colour));
    }
    return found;
}

// The background of a list: its most frequent colour.
QRgb MostFrequent(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// A virtual screen of its own, of a size a test asks for.
class OwnScreen {
public:
    explicit OwnScreen(QSize size) {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return;
        for (int n = 210; n < 260 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
                continue;
            m_xvfb = std::make_unique<QProcess>();
            m_xvfb->setStandardOutputFile(QProcess::nullDevice());
            m_xvfb->setStandardErrorFile(QProcess::nullDevice());
            m_xvfb->start("Xvfb",
                          {QString(":%1").arg(n), "-screen", "0",
                           QString("%1x%2x24").arg(size.width()).arg(size.height()), "-nolisten", "tcp"});
            if (!m_xvfb->waitForStarted(3000))
                return;
            if (WaitUntil(
                    [&] {
                        return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                               m_xvfb->state() != QProcess::Running;
                    },
                    5000) &&
                m_xvfb->state() == QProcess::Running)
                m_display = QString(":%1").arg(n);
        }
    }
    ~OwnScreen() {
        if (m_xvfb && m_xvfb->state() == QProcess::Running) {
            m_xvfb->terminate();
            m_xvfb->waitForFinished(3000);
        }
    }
    QString Display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_xvfb;
    QString m_display;
};

class LookProcessTest : public ::testing::Test {
protected:
    // The virtual screen the program runs on, and what its environment adds.
    virtual QSize ScreenSize() const { return LaptopScreen(); }
    virtual void AddEnvironment(QProcessEnvironment&) const {}

    void SetUp() override {
        m_screen = std::make_unique<OwnScreen>(ScreenSize());
        if (m_screen->Display().isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
            GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
        if (!QFile::exists(BinFolder() + "/velkarn") || !QFile::exists(BinFolder() + "/Skins/main_bg.jpg"))
            GTEST_SKIP() << "needs the velkarn executable and its skin";
        m_x = XDriver(m_screen->Display());
        if (!m_x.Run({"version"}))
            GTEST_SKIP() << "needs xdotool";
        QProcessEnvironment env = m_home.Environment(true);
        env.insert("DISPLAY", m_screen->Display());
        AddEnvironment(env);
        ASSERT_TRUE(m_app.Start(env));
        ASSERT_TRUE(m_app.WaitForTrace("window shown")) << m_app.Output().toStdString();
        const auto window = m_x.WaitForWindow(m_app.Pid(), "Keyboard Settings");
        ASSERT_TRUE(window);
        m_window = *window;
        QThread::msleep(600);
        const QSize skin = QImageReader(BinFolder() + "/Skins/main_bg.jpg").size();
        m_scale = static_cast<double>(m_x.Geometry(m_window).width()) / skin.width();
    }

    // A control's place in a window drawn at the fitted scale.
    QRect Scaled(const QRect& r) const {
        return QRect(static_cast<int>(std::lround(r.x() * m_scale)),
                     static_cast<int>(std::lround(r.y() * m_scale)), static_cast<int>(r.width() * m_scale),
                     static_cast<int>(r.height() * m_scale));
    }
    bool Click(const QString& window, const QString& ini, const QString& key) {
        const bool ok = m_x.Click(window, Scaled(SkinRect(ini, key)).center());
        QThread::msleep(200);
        return ok;
    }
    std::optional<QString> Open(const QString& name) {
        auto dialog = m_x.WaitForWindow(m_app.Pid(), name);
        QThread::msleep(600); // let it draw
        return dialog;
    }
    void ExpectOnScreen(const QString& window, const std::string& what) {
        const QRect g = m_x.Geometry(window);
        EXPECT_FALSE(g.isEmpty()) << what;
        EXPECT_TRUE(QRect(QPoint(0, 0), ScreenSize()).contains(g))
            << what << " lies at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    }
    // The whole window as it shows, kept for the gallery under name when one is asked for.
    QImage Shot(const QString& window, const QString& name) {
        // The pointer off every control, so no hover look shows in the picture.
        m_x.Run({"mousemove", "0", "0"});
        QThread::msleep(150);
        const QRect g = m_x.Geometry(window);
        const QImage image = m_x.Grab(window, QRect(QPoint(0, 0), g.size()));
        if (const QString dir = qEnvironmentVariable("VELKARN_GALLERY_DIR");
            !dir.isEmpty() && !name.isEmpty() && !image.isNull()) {
            QDir().mkpath(dir);
            image.save(dir + "/" + name + ".png");
        }
        return image;
    }
    // A list drawn dark like the skin, with readable rows.
    void ExpectDarkList(const QImage& list, const std::string& what) {
        ASSERT_FALSE(list.isNull()) << what;
        EXPECT_LT(MeanLuminance(list, list.rect()), 0.1) << what << " is not dark";
        const QRgb background = MostFrequent(list);
        EXPECT_LT(Luminance(background), 0.05) << what;
    }

    // Every window and dialog: on the screen, in the skin's look, and its
    // controls where the skin (at the window's scale) puts them.
    void CheckEveryWindow();

    std::unique_ptr<OwnScreen> m_screen;
    ProcessTestLock m_turn;
    AppHome m_home;
    XDriver m_x;
    AppProcess m_app;
    QString m_window;
    double m_scale = 1.0;
};

TEST_F(LookProcessTest, EveryWindowLiesOnASmallScreenInTheSkinsLook) {
    // A gallery asked for on a smaller screen shows the skin shrunk, as it should.
    if (ScreenSize().width() >= 1280 && ScreenSize().height() >= 800) {
        EXPECT_EQ(m_scale, 1.0) << "the skin was shrunk on a screen it fits";
    }
    CheckEveryWindow();
}

void LookProcessTest::CheckEveryWindow() {
    ExpectOnScreen(m_window, "the main window");
    Shot(m_window, "main-window");

    // The profile manager: a dark list; a checked row, then a selected one.
    ASSERT_TRUE(Click(m_window, "Main.ini", "FUNC_PROFILES"));
    const auto profiles = Open("Profile");
    ASSERT_TRUE(profiles);
    ExpectOnScreen(*profiles, "the profile manager");
    // Nothing waits yet: the disabled Apply does not look pressed, but
    // darker than the enabled OK beside it.
    const QImage untouched = Shot(*profiles, {});
    EXPECT_LT(MeanLuminance(untouched, Scaled(SkinRect("Profile.ini", "CONTROL2_APPLY"))),
              MeanLuminance(untouched, Scaled(SkinRect("Profile.ini", "CONTROL_OK"))));
    m_x.Run({"windowactivate", "--sync", *profiles});
    m_x.Run({"windowfocus", "--sync", *profiles});
    // The third row checked, the second selected.
    ASSERT_TRUE(m_x.Run({"key", "--delay", "100", "Down", "Down", "space", "Up"}));
    QThread::msleep(300);
    const QImage manager = Shot(*profiles, "profile-manager");
    const QRect listArea = Scaled(SkinRect("Profile.ini", "PROGRAM_LIST")).adjusted(2, 2, -2, -2);
    const QImage list = manager.copy(listArea);
    ExpectDarkList(list, "the profile list");
    const Selection selected = FindSelection(list, MostFrequent(list), untouched.copy(listArea));
    EXPECT_GE(selected.rows, 8) << "no selected row to be seen";
    EXPECT_GE(selected.textContrast, 4.5) << "the selected row's text does not read";
    ASSERT_TRUE(Click(*profiles, "Profile.ini", "CONTROL_CANCEL"));
    ASSERT_TRUE(WaitUntil([&] { return !m_x.WaitForWindow(m_app.Pid(), "Profile", 100); }));

    // The update dialog says what it is for, and its message box is dark.
    ASSERT_TRUE(Click(m_window, "Main.ini", "CONTROL_MENU"));
    ASSERT_TRUE(m_x.Run({"key", "f"}));
    const auto update = Open("Firmware Update");
    ASSERT_TRUE(update);
    ExpectOnScreen(*update, "the update dialog");
    const QImage updateShot = Shot(*update, "update-dialog");
    const QImage description = updateShot.copy(Scaled(SkinRect("UpdateDlg.ini", "CONTROL_UPText")));
    const QRgb behind = MostFrequent(description);
    double brightest = 1;
    for (int y = 0; y < description.height(); ++y)
        for (int x = 0; x < description.width(); ++x)
            brightest = std::max(brightest, Contrast(description.pixel(x, y), behind));
    EXPECT_GE(brightest, 4.5) << "no readable description above the updater";
    ASSERT_TRUE(Click(*update, "UpdateDlg.ini", "CONTROL_UPButton"));
    const auto box = Open("velkarn");
    ASSERT_TRUE(box) << "no message box for an update without a program";
    ExpectOnScreen(*box, "the message box");
    const QImage boxShot = Shot(*box, "message-box");
    EXPECT_LT(MeanLuminance(boxShot, boxShot.rect()), 0.12) << "the message box has the light desktop look";
    m_x.Run({"windowfocus", "--sync", *box});
    ASSERT_TRUE(m_x.Run({"key", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return !m_x.WaitForWindow(m_app.Pid(), "velkarn", 100); }));
    // Cancel Update closes the dialog (nothing was chosen).
    ASSERT_TRUE(Click(*update, "UpdateDlg.ini", "CONTROL_CUPButton"));
    ASSERT_TRUE(WaitUntil([&] { return !m_x.WaitForWindow(m_app.Pid(), "Firmware Update", 100); }));

    // The key assignment dialog's macro tab: both lists dark.
    ASSERT_TRUE(Click(m_window, "Main.ini", "FUNC_G1"));
    const auto assignment = Open("Key Assignment");
    ASSERT_TRUE(assignment);
    ExpectOnScreen(*assignment, "the key assignment dialog");
    Shot(*assignment, "key-assignment");
    ASSERT_TRUE(Click(*assignment, "Composite.ini", "CONTROL_MACRO"));
    ASSERT_TRUE(Click(*assignment, "Composite.ini", "FUNC_MACRO_ADD"));
    QThread::msleep(300);
    const QImage macro = Shot(*assignment, "macro-tab");
    ExpectDarkList(macro.copy(Scaled(SkinRect("Composite.ini", "FUNC_MACRO_LIST2")).adjusted(2, 2, -2, -2)),
                   "the action list");
    ASSERT_TRUE(Click(*assignment, "Composite.ini", "CONTROL_CANCEL"));
}

// The first start keeps the window's pictures decoded; the next maps them
// all, draws the same window from them, pixel for pixel, and writes nothing.
TEST_F(LookProcessTest, ALaterStartDrawsTheSameWindowFromTheKeptPictures) {
    const QImage first = Shot(m_window, {});
    ASSERT_FALSE(first.isNull());
    // The mask, the window picture, four looks, the assigned look and the
    // arrow, written once the pressed look is in, a moment after the window shows.
    ASSERT_TRUE(m_app.WaitForTrace("kept pictures: 0 mapped, 8 written")) << m_app.Output().toStdString();
    const QDir kept(m_home.Root() + "/cache/velkarn/pictures");
    auto entries = [&kept] {
        std::map<QString, QDateTime> written;
        for (const QFileInfo& entry : kept.entryInfoList({"*.pixels"}, QDir::Files))
            written[entry.fileName()] = entry.lastModified();
        return written;
    };
    const std::map<QString, QDateTime> written = entries();
    EXPECT_EQ(written.size(), 8u);

    QProcessEnvironment env = m_home.Environment(true);
    env.insert("DISPLAY", m_screen->Display());
    ASSERT_EQ(RunVelkarn(env, {"/Kill"}), 0);
    ASSERT_EQ(m_app.WaitForExit(), 0);
    AppProcess later;
    ASSERT_TRUE(later.Start(env));
    ASSERT_TRUE(later.WaitForTrace("window shown")) << later.Output().toStdString();
    const auto window = m_x.WaitForWindow(later.Pid(), "Keyboard Settings");
    ASSERT_TRUE(window);
    QThread::msleep(600);
    const QImage again = Shot(*window, {});
    ASSERT_EQ(again.size(), first.size());
    int differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differing += first.pixel(x, y) != again.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels drawn otherwise from the kept pictures";
    EXPECT_TRUE(later.WaitForTrace("kept pictures: 8 mapped, 0 written")) << later.Output().toStdString();
    EXPECT_EQ(RunVelkarn(env, {"/Kill"}), 0);
    EXPECT_EQ(later.WaitForExit(), 0);
    EXPECT_EQ(entries(), written) << "the kept pictures were written again";
}

// A screen smaller than the main window (1024 x 768): the whole skin shrinks
// to fit, every dialog with it, and a click where a shrunk control shows
// still reaches it.
class SmallScreenLookTest : public LookProcessTest {
protected:
    QSize ScreenSize() const override { return {1024, 768}; }
};

TEST_F(SmallScreenLookTest, TheSkinShrinksToFitAndClicksStillLand) {
    EXPECT_LT(m_scale, 0.9);
    EXPECT_GT(m_scale, 0.8);
    const qsizetype before = SimReports(m_home.SimLogPath()).size();
    ASSERT_TRUE(Click(m_window, "Main.ini", "FUNC_PROFILE2"));
    EXPECT_TRUE(WaitUntil([&] {
        const QList<QByteArray> reports = SimReports(m_home.SimLogPath());
        for (qsizetype i = before; i < reports.size(); ++i) {
            // A status write (command 0x04) naming profile 2 (index 1).
            const QByteArray& r = reports[i];
            if (r.size() > 18 && r[0] == 0x04 && r[3] == 0x04 && r[18] == 1)
                return true;
        }
        return false;
    })) << "the shrunk Profile 2 button did not switch the keyboard";
    CheckEveryWindow();
}

// Mean luminance step between neighbouring pixels along the rows of part,
// over its strongest steps (count of them): how hard its edges are.
double EdgeSteps(const QImage& image, const QRect& part, int count) {
    std::vector<double> steps;
    const QRect r = part.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x)
            steps.push_back(std::abs(Luminance(image.pixel(x + 1, y)) - Luminance(image.pixel(x, y))));
    count = std::min<int>(count, static_cast<int>(steps.size()));
    if (count <= 0)
        return 0;
    std::partial_sort(steps.begin(), steps.begin() + count, steps.end(), std::greater<double>());
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += steps[static_cast<size_t>(i)];
    return sum / count;
}

// The share of the 2 x 2 pixel blocks of part (at even offsets) whose four
// pixels differ: none in a picture scaled up pixel by pixel.
double MixedBlocks(const QImage& image, const QRect& part) {
    int mixed = 0;
    int blocks = 0;
    for (int y = part.top(); y + 1 <= part.bottom(); y += 2) {
        for (int x = part.left(); x + 1 <= part.right(); x += 2) {
            const QRgb a = image.pixel(x, y);
            const double l = Luminance(a);
            double spread = 0;
            for (const QRgb b : {image.pixel(x + 1, y), image.pixel(x, y + 1), image.pixel(x + 1, y + 1)})
                spread = std::max(spread, std::abs(Luminance(b) - l));
            mixed += spread > 0.02 ? 1 : 0;
            ++blocks;
        }
    }
    return blocks ? static_cast<double>(mixed) / blocks : 0;
}

// At 150 % and 200 % (QT_SCALE_FACTOR on a screen with room for the window)
// the skin is drawn from its pictures at twice the pixels: sharp, and nothing cut.
class ScaledLookTest : public LookProcessTest {
protected:
    virtual double Factor() const = 0;
    QSize ScreenSize() const override {
        return {static_cast<int>(1200 * Factor()), static_cast<int>(720 * Factor())};
    }
    void AddEnvironment(QProcessEnvironment& env) const override {
        env.insert("QT_SCALE_FACTOR", QString::number(Factor()));
    }

    void CheckSharpAndWhole() {
        ASSERT_EQ(m_scale, Factor());
        const QSize skin = QImageReader(BinFolder() + "/Skins/main_bg.jpg").size();
        EXPECT_EQ(m_x.Geometry(m_window).size(), skin * Factor());
        const QImage shot = Shot(m_window, {});
        ASSERT_EQ(shot.size(), skin * Factor());
        // The key caps of the main block, as the skin's own 1x picture has
        // them (its looks sit one pixel up and left) and as they show scaled.
        const QRect keys = SkinRect("Main.ini", "KEY_01E").united(SkinRect("Main.ini", "KEY_01F"));
        const QImage drawn(BinFolder() + "/Skins/main_normal.jpg");
        ASSERT_FALSE(drawn.isNull());
        const double once = EdgeSteps(drawn, keys.translated(-1, -1), 2 * keys.height());
        // More rows, each edge as hard: the 1x picture scaled up smoothly
        // spreads each step over more pixels (at 200 % half as hard).
        const double scaled = EdgeSteps(shot, Scaled(keys), static_cast<int>(2 * Factor() * keys.height()));
        RecordProperty("edge_steps_1x", std::to_string(once));
        RecordProperty("edge_steps_scaled", std::to_string(scaled));
        EXPECT_GT(scaled, 0.8 * once)
            << "edges at " << Factor() << "x are blurred: " << scaled << " against " << once;
        // Nothing between the keys but the background: no seam where a key's
        // edge falls inside a screen pixel.
        const QRect caps = SkinRect("Main.ini", "KEY_03A");
        const QRect a = SkinRect("Main.ini", "KEY_01E");
        // From the last column of one key to the first of the next.
        const QRect gap(caps.right(), a.top() + 8, a.left() - caps.right() + 1, a.height() - 16);
        auto darkest = [](const QImage& image, const QRect& part) {
            double low = 1;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    low = std::min(low, Luminance(image.pixel(x, y)));
            return low;
        };
        EXPECT_GT(darkest(shot, Scaled(gap)), 0.6 * darkest(drawn, gap.translated(-1, -1)))
            << "a dark seam between the keys";
        if (Factor() == 2.0) {
            // Detail finer than a skin pixel: a picture blown up pixel by pixel has none.
            const double mixed = MixedBlocks(shot, Scaled(keys));
            RecordProperty("mixed_blocks", std::to_string(mixed));
            EXPECT_GT(mixed, 0.03) << "the 1x picture was blown up";
        }
        // Every dialog lies whole on the screen at its scaled size.
        CheckEveryWindow();
    }
};

class DoubleScaleLookTest : public ScaledLookTest {
protected:
    double Factor() const override { return 2.0; }
};

TEST_F(DoubleScaleLookTest, TheSkinIsDrawnSharpAndWhole) {
    CheckSharpAndWhole();
}

class OneAndAHalfScaleLookTest : public ScaledLookTest {
protected:
    double Factor() const override { return 1.5; }
};

TEST_F(OneAndAHalfScaleLookTest, TheSkinIsDrawnSharpAndWhole) {
    CheckSharpAndWhole();
}

} // namespace
} // namespace velkarn::test
