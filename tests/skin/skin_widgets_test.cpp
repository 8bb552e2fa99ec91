/*
 * Drives the skin widgets through Qt the way a user and the window system would: CPngButton
 * cutting its looks from shared state pictures at a skin origin, the PlaceControl family placing
 * widgets from ini entries, CBaseDialog taking its size and window shape from a skin, the cache of
 * state pictures, CBitmapSlider with the window-message bridge it reports through, and the colour
 * button. MessageSink is the parent that receives posted and sent messages, CoordinatePicture lets
 * a grabbed pixel show which picture point was drawn, and TempSkin writes entries into a throwaway
 * ini. Tests that build widgets call test::App() first, and tests that change the global skin
 * scale or the exit function set them back.
 */
#include "platform/ini_file.h"
#include "qt_app.h"
#include "skin/base_dialog.h"
#include "skin/bitmap_slider.h"
#include "skin/color_controls.h"
#include "skin/ini_file.h"
#include "skin/png_button.h"
#include "skin/window_message.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <thread>

namespace velkarn {
namespace {

// Records the window messages it receives.
class MessageSink : public QWidget {
public:
    // One received message: its number, wParam and lParam as the event carried them.
    struct Message {
        uint32_t number;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Message> messages;
    // Given back to every sender through SetResult; it is 0 until a test sets it.
    intptr_t answer = 0;

protected:
    // Catches WindowMessageEvent before QWidget sees it, records it and answers with answer;
    // returning true marks it handled, and every other event goes on to QWidget::event.
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType()) {
            auto* m = static_cast<WindowMessageEvent*>(e);
            messages.push_back({m->Message(), m->WParam(), m->LParam()});
            m->SetResult(answer);
            return true;
        }
        return QWidget::event(e);
    }
};

// A picture whose every pixel encodes its own coordinates.
StatePicture CoordinatePicture() {
    // Red carries x and green carries y, so a grabbed pixel such as (49, 19, 0) shows which
    // picture point was drawn; at 200 x 100 both stay within 0..255.
    auto image = std::make_shared<QImage>(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            image->setPixel(x, y, qRgb(x, y, 0));
        }
    }
    return image;
}

StatePicture Solid(QColor colour) {
    // Same size as CoordinatePicture, so the cut origins used with either picture fall in the same
    // place.
    auto image = std::make_shared<QImage>(200, 100, QImage::Format_RGB32);
    image->fill(colour);
    return image;
}

// Each TempSkin owns its own QTemporaryDir, so the ini and anything written beside it are removed
// with the object.
struct TempSkin {
    QTemporaryDir dir;
    std::string ini() const { return dir.filePath("Skin.ini").toStdString(); }
    void Write(const char* section, const char* key, const char* value) const {
        // An ASSERT inside a void helper returns only from Write, so the calling test goes on
        // after a failed write.
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, ini()));
    }
};

// With the origin at (50, 20) the cut starts at (49, 19), so pixel (9, 4) of the 10 x 5 button is
// picture point (58, 23).
TEST(PngButton, LookIsCutFromOneUpAndLeftOfTheOrigin) {
    test::App();
    CPngButton button;
    button.resize(10, 5);
    const StatePicture p = CoordinatePicture();
    button.SetLooks(50, 20, p, p, p, p, p, false);
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(49, 19, 0));
    EXPECT_EQ(shot.pixel(9, 4), qRgb(58, 23, 0));
}

TEST(PngButton, LookIsCutFromTheSameSpotOfAPictureWithTwiceThePixels) {
    test::App();
    // Each skin point of the picture is two pixels wide and high, coloured by
    // the point's coordinates: the button must cut the same skin points.
    auto twice = std::make_shared<QImage>(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            twice->setPixel(x, y, qRgb(x / 2, y / 2, 0));
    // With a pixel ratio of 2 each skin point is two pixels, so the button cuts at (50, 20) in
    // skin points and the 10 x 5 grab still shows (49, 19) at its corner.
    twice->setDevicePixelRatio(2.0);
    CPngButton button;
    button.resize(10, 5);
    button.SetLooks(50, 20, twice, twice, twice, twice, twice, false);
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(10, 5));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(49, 19, 0));
    EXPECT_EQ(shot.pixel(9, 4), qRgb(58, 23, 0));
}

TEST(PngButton, KeepsOnlyItsOwnPartOfThePicture) {
    test::App();
    CPngButton button;
    button.resize(10, 5);
    StatePicture p = CoordinatePicture();
    const std::weak_ptr<const QImage> watch = p;
    button.SetLooks(50, 20, p, p, p, p, p, false);
    // Resized while the picture is still there: cut again at the new size.
    button.resize(12, 6);
    EXPECT_EQ(button.grab().toImage().pixel(11, 5), qRgb(60, 24, 0));
    // The window lets its picture go; the button still draws its part.
    p.reset();
    EXPECT_TRUE(watch.expired());
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(49, 19, 0));
    EXPECT_EQ(shot.pixel(11, 5), qRgb(60, 24, 0));
    // Its looks can be given back after other looks, without the picture.
    const PngLooks placed = button.Looks();
    const StatePicture red = Solid(Qt::red);
    button.SetLooks(red, red, red, red, red, false);
    EXPECT_EQ(button.grab().toImage().pixel(0, 0), QColor(Qt::red).rgb());
    button.SetLooks(placed, false);
    EXPECT_EQ(button.grab().toImage().pixel(0, 0), qRgb(49, 19, 0));
}

// SetLooks takes normal, over, down, disabled and extra in that order. same differs from normal
// only at (150, 80), outside the cut at (49..58, 19..23), so down and disabled reuse normal's
// pixel buffer while the red over look does not.
TEST(PngButton, LooksThatAgreeOverTheButtonShareOnePart) {
    test::App();
    CPngButton button;
    button.resize(10, 5);
    const StatePicture normal = CoordinatePicture();
    // Another picture that differs only away from the button.
    auto same = std::make_shared<QImage>(*normal);
    same->setPixel(150, 80, qRgb(1, 2, 3));
    const StatePicture over = Solid(Qt::red);
    button.SetLooks(50, 20, normal, over, StatePicture(same), StatePicture(same), over, false);
    const PngLooks& looks = button.Looks();
    EXPECT_EQ(looks.down.image.constBits(), looks.normal.image.constBits());
    EXPECT_EQ(looks.disabled.image.constBits(), looks.normal.image.constBits());
    EXPECT_NE(looks.over.image.constBits(), looks.normal.image.constBits());
    // Each look still knows its own picture, to cut again after a resize.
    EXPECT_EQ(looks.down.from.lock().get(), same.get());
    button.setDown(true);
    EXPECT_EQ(button.grab().toImage().pixel(0, 0), qRgb(49, 19, 0));
}

// Looks cut from a stand-in are cut again from the picture it stood in for,
// in the button and in looks a caller kept; looks cut from other pictures
// stay as they are.
TEST(PngButton, SwappedPicturesAreCutAgain) {
    test::App();
    CPngButton button;
    button.resize(10, 5);
    const StatePicture normal = CoordinatePicture();
    const StatePicture standIn = std::make_shared<const QImage>(*normal);
    const StatePicture green = Solid(Qt::green);
    button.SetLooks(50, 20, normal, green, standIn, standIn, green, false);
    PngLooks kept = button.Looks();
    const StatePicture down = Solid(Qt::blue);
    // standIn is a copy of normal, so before the swap down and disabled showed (49, 19); after
    // swapping standIn for down they are blue in both the button and kept, their from points at
    // down, and kept's down shares the button's buffer, while normal and the green looks are
    // untouched.
    const PictureSwap swaps[] = {{standIn.get(), down}};
    button.SwapPictures(swaps, &kept);
    for (const PngLooks* looks : {&button.Looks(), static_cast<const PngLooks*>(&kept)}) {
        EXPECT_EQ(looks->down.image.pixel(0, 0), QColor(Qt::blue).rgb());
        EXPECT_EQ(looks->disabled.image.pixel(0, 0), QColor(Qt::blue).rgb());
        EXPECT_EQ(looks->down.from.lock(), down);
        EXPECT_EQ(looks->over.image.pixel(0, 0), QColor(Qt::green).rgb());
        EXPECT_EQ(looks->normal.image.pixel(0, 0), qRgb(49, 19, 0));
    }
    EXPECT_EQ(kept.down.image.constBits(), button.Looks().down.image.constBits());
}

// On the 200 x 100 picture the cut starts at (195, 95), so only button pixels 0..4 fall inside it;
// from pixel 5 on, the window's blue fill shows.
TEST(PngButton, APartReachingPastThePictureDrawsOnlyWhatIsInside) {
    test::App();
    QWidget window;
    window.resize(40, 40);
    // The window is filled with blue from its palette, which gives a known colour under any pixel
    // the button leaves undrawn.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    window.setPalette(palette);
    CPngButton button(&window);
    button.setGeometry(0, 0, 10, 10);
    const StatePicture p = CoordinatePicture(); // 200 x 100
    button.SetLooks(196, 96, p, p, p, p, p, false);
    const QImage shot = window.grab(QRect(0, 0, 10, 10)).toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(195, 95, 0));
    EXPECT_EQ(shot.pixel(4, 4), qRgb(199, 99, 0));
    EXPECT_EQ(shot.pixel(5, 5), QColor(Qt::blue).rgb()); // past the picture: what lies under the button
}

// A false first argument gives Disabled whatever else is set; after that the second argument picks
// a toggle look by the third, then the fourth, fifth and sixth give Down, Over and Extra in that
// order, and Normal is the fallback.
TEST(PngButton, FirstMatchingLookWins) {
    EXPECT_EQ(ChoosePngLook(false, true, true, true, true, true), PngLook::Disabled);
    EXPECT_EQ(ChoosePngLook(true, true, true, true, true, true), PngLook::ToggleOn);
    EXPECT_EQ(ChoosePngLook(true, true, false, true, true, true), PngLook::ToggleOff);
    EXPECT_EQ(ChoosePngLook(true, false, false, true, true, true), PngLook::Down);
    EXPECT_EQ(ChoosePngLook(true, false, false, false, true, true), PngLook::Over);
    EXPECT_EQ(ChoosePngLook(true, false, false, false, false, true), PngLook::Extra);
    EXPECT_EQ(ChoosePngLook(true, false, false, false, false, false), PngLook::Normal);
}

TEST(PngButton, DisabledToggleButtonShowsItsDisabledLook) {
    test::App();
    CPngButton button;
    button.resize(8, 8);
    // The looks are white, green, blue, red and cyan for normal, over, down, disabled and extra;
    // SetToggleLooks adds yellow and magenta. With these flags the button shows magenta until it
    // is disabled, and then the red disabled look wins over the toggle.
    button.SetLooks(1, 1, Solid(Qt::white), Solid(Qt::green), Solid(Qt::blue), Solid(Qt::red),
                    Solid(Qt::cyan), false);
    button.SetToggleLooks(Solid(Qt::yellow), Solid(Qt::magenta), true, true, false);
    EXPECT_EQ(button.grab().toImage().pixel(3, 3), QColor(Qt::magenta).rgb());
    button.setEnabled(false);
    EXPECT_EQ(button.grab().toImage().pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(button.CurrentLook(), PngLook::Disabled);
}

TEST(PngButton, ExtraLookAndFrameMode) {
    test::App();
    CPngButton button;
    button.resize(10, 10);
    button.SetLooks(1, 1, Solid(Qt::white), Solid(Qt::green), Solid(Qt::blue), Solid(Qt::red),
                    Solid(Qt::cyan), false);
    bool normalReported = false;
    // The callback receives whether the normal look was painted; it reports false once the extra
    // look shows.
    button.SetPaintCallback([&](CPngButton*, bool isNormal) { normalReported = isNormal; });
    button.grab();
    EXPECT_TRUE(normalReported);
    button.SetExtra(true, false);
    EXPECT_EQ(button.grab().toImage().pixel(5, 5), QColor(Qt::cyan).rgb());
    EXPECT_FALSE(normalReported);
    // Column 1 at mid height lies on the red frame drawn over the look.
    button.SetFrame(Qt::red, true);
    const QImage framed = button.grab().toImage();
    EXPECT_EQ(framed.pixel(1, 5), QColor(Qt::red).rgb());
}

// Qt skips the dialog's background under an opaque button, so a button may
// only call itself opaque while its look fills it: otherwise stale pixels
// would show through.
TEST(PngButton, IsOpaqueOnlyWhileItsLookCoversIt) {
    test::App();
    auto translucent = std::make_shared<QImage>(200, 100, QImage::Format_ARGB32);
    translucent->fill(Qt::transparent);
    const struct {
        const char* what;
        StatePicture look;
        int originX;
        bool opaque;
    } cases[] = {
        {"opaque picture, cut inside", Solid(Qt::white), 1, true},
        {"cut running off the picture", Solid(Qt::white), 195, false},
        {"picture with alpha", translucent, 1, false},
        {"no picture", nullptr, 1, false},
    };
    for (const auto& c : cases) {
        CPngButton button;
        button.resize(10, 10);
        const StatePicture white = Solid(Qt::white);
        button.SetLooks(1, 1, white, white, white, white, white, false);
        // The flag is read after a grab, so a paint has happened with the new looks.
        button.grab();
        EXPECT_TRUE(button.testAttribute(Qt::WA_OpaquePaintEvent)) << c.what;
        button.SetLooks(c.originX, 1, c.look, c.look, c.look, c.look, c.look, false);
        button.grab();
        EXPECT_EQ(button.testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.what;
    }
}

TEST(PngButton, DoubleClickGivesTwoPresses) {
    test::App();
    QWidget parent;
    CPngButton button(&parent);
    button.setGeometry(0, 0, 20, 20);
    parent.show();
    QSignalSpy pressed(&button, &QAbstractButton::pressed);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // What the window system delivers for a double click.
    const QPointF at(5, 5);
    // Qt delivers the second press of a double click as MouseButtonDblClick; the button must count
    // it as a press, so pressed and clicked both reach 2.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases carry no held buttons, while the presses and the double click hold the left
        // one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(clicked.count(), 2);
}

TEST(PngButton, EmptyTooltipTextKeepsThePreviousOne) {
    test::App();
    CPngButton button;
    button.SetTooltipText("Remapped: Ctrl+C", true);
    button.SetTooltipText("", true);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Remapped: Ctrl+C"));
}

// PlaceControl sets the whole box and ignores the text after the four numbers; MoveControl takes
// only x and y from OTHER and keeps the 30 x 40 size.
TEST(Placement, ControlsLandWhereTheSkinSays) {
    test::App();
    TempSkin skin;
    skin.Write("BUTTONINFO", "ITEM", "10,20,30,40 and more");
    skin.Write("BUTTONINFO", "OTHER", "5,6,7,8");
    QWidget parent;
    QWidget item(&parent);
    PlaceControl(&item, skin.ini(), "BUTTONINFO", "ITEM");
    EXPECT_EQ(item.geometry(), QRect(10, 20, 30, 40));
    MoveControl(&item, skin.ini(), "BUTTONINFO", "OTHER");
    EXPECT_EQ(item.geometry(), QRect(5, 6, 30, 40)); // moved, size kept

    CPngButton missing(&parent);
    // With no entry and null pictures the button gets the {1,1,1,1} missing box and is disabled,
    // so it takes no clicks.
    PlaceImageButton(&missing, skin.ini(), "BUTTONINFO", "NOT_THERE", nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(missing.geometry(), QRect(1, 1, 1, 1));
    EXPECT_FALSE(missing.isEnabled());

    CPngButton present(&parent);
    const StatePicture p = CoordinatePicture();
    PlaceImageButton(&present, skin.ini(), "BUTTONINFO", "ITEM", p, p, p, p, p);
    EXPECT_TRUE(present.isEnabled());
    // Origin is the placement's top-left, the point the looks are cut from.
    EXPECT_EQ(present.Origin(), QPoint(10, 20));

    skin.Write("BUTTONINFO2", "ITEM", "41,3,20,20");
    CPngButton arrow(&parent);
    // The box comes from the first section and key, and the cut origin from the second pair,
    // giving the geometry (10, 20, 30, 40) and the origin (41, 3).
    PlaceImageButtonAt(&arrow, skin.ini(), "BUTTONINFO", "ITEM", "BUTTONINFO2", "ITEM", p);
    EXPECT_EQ(arrow.geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(arrow.Origin(), QPoint(41, 3));
}

// The main skin in the build folder is 1140 x 664, and its shape leaves out the corner (0, 0) but
// includes (570, 330).
TEST(BaseDialog, TakesSizeAndShapeFromTheGeneratedMainSkin) {
    test::App();
    const std::string folder = std::string(VELKARN_BIN_DIR) + "/Skins/";
    CBaseDialog dialog(nullptr, folder + "Main.ini", folder);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.size(), QSize(1140, 664));
    // The shape is the window's, not a widget mask that would clip every repaint.
    EXPECT_TRUE(dialog.mask().isEmpty());
    ASSERT_NE(dialog.windowHandle(), nullptr);
    const QRegion shape = dialog.windowHandle()->mask();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0))); // rounded corner
    EXPECT_TRUE(shape.contains(QPoint(570, 330)));
    // IsSkinning is false once OnInitDialog has returned.
    EXPECT_FALSE(dialog.IsSkinning());
    // The main window turns into a tool window while it sits in the tray and
    // back when shown: the shape must survive that.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::Tool);
    dialog.show();
    dialog.hide();
    dialog.setWindowFlags((dialog.windowFlags() & ~Qt::Tool) | Qt::Window);
    dialog.show();
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->mask(), shape);
}

TEST(BaseDialog, ASmallScreensScaleShrinksTheWindowItsShapeAndItsControls) {
    test::App();
    const std::string folder = std::string(VELKARN_BIN_DIR) + "/Skins/";
    // The scale is global and is read while the dialog and the control are built, so it is set
    // first and put back to 1.0 before any ASSERT can end the test early.
    SetSkinScale(0.5);
    CBaseDialog dialog(nullptr, folder + "Main.ini", folder);
    const bool made = dialog.OnInitDialog();
    QWidget control(&dialog);
    PlaceControl(&control, folder + "Main.ini", "BUTTONINFO", "FUNC_PROFILES");
    const SkinBox drawn = ParsePlacement(
        CIniFile(folder + "Main.ini").GetString("BUTTONINFO", "FUNC_PROFILES").value_or(std::string()));
    SetSkinScale(1.0);
    ASSERT_TRUE(made);
    // Halving 1140 x 664 gives 570 x 332, and the background and the shape's bounds follow it.
    EXPECT_EQ(dialog.size(), QSize(570, 332));
    EXPECT_EQ(dialog.Background().deviceIndependentSize(), QSizeF(570, 332));
    const QRegion shape = dialog.windowHandle()->mask();
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 570, 332));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    // The expected box halves the drawn x and y with integer division and takes width and height
    // as the halved far edges, (x + w + 1) / 2, minus the halved near ones.
    EXPECT_EQ(control.geometry(), QRect(drawn.x / 2, drawn.y / 2, (drawn.x + drawn.w + 1) / 2 - drawn.x / 2,
                                        (drawn.y + drawn.h + 1) / 2 - drawn.y / 2));
}

// The exit function only records codes, so each fatal case must show exactly one exit with code 0
// and OnInitDialog returning false. No Main entry, a missing file, an undecodable mask and an
// undecodable background are fatal; a good background with no Mask entry is not, and the dialog
// then takes the background's 20 x 10.
TEST(BaseDialog, MissingBackgroundOrMaskEndsWithExitCodeZero) {
    test::App();
    TempSkin skin;
    const std::string folder = skin.dir.path().toStdString() + "/";
    QImage good(20, 10, QImage::Format_RGB32);
    good.fill(Qt::black);
    ASSERT_TRUE(good.save(skin.dir.filePath("bg.bmp")));
    QFile garbage(skin.dir.filePath("broken.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // These are text bytes under a .jpg name, so they fail to load as a picture.
    garbage.write("not a picture");
    garbage.close();

    std::vector<int> exits;
    SetSkinExitFunction([&exits](int code) { exits.push_back(code); });
    const struct {
        const char* main;
        const char* mask;
        bool fatal;
    } cases[] = {{nullptr, nullptr, true},
                 {"missing.jpg", nullptr, true},
                 {"bg.bmp", "broken.jpg", true},
                 {"broken.jpg", "bg.bmp", true},
                 {"bg.bmp", nullptr, false}};
    for (const auto& c : cases) {
        // Before each case the SCREEN section is written with no key and no value, and then only
        // the entries the case names are written.
        WritePrivateProfileString("SCREEN", std::nullopt, std::nullopt, skin.ini());
        if (c.main) {
            skin.Write("SCREEN", "Main", c.main);
        }
        if (c.mask) {
            skin.Write("SCREEN", "Mask", c.mask);
        }
        exits.clear();
        CBaseDialog dialog(nullptr, skin.ini(), folder);
        const bool loaded = dialog.OnInitDialog();
        EXPECT_EQ(loaded, !c.fatal) << (c.main ? c.main : "(none)");
        EXPECT_EQ(exits, c.fatal ? std::vector<int>{0} : std::vector<int>{}) << (c.main ? c.main : "(none)");
        if (!c.fatal) {
            EXPECT_EQ(dialog.size(), QSize(20, 10)); // the mask defaults to the background
        }
    }
    // Puts the default exit function back, so later tests do not call a lambda that refers to this
    // test's local exits vector.
    SetSkinExitFunction(nullptr);
}

// The cache is keyed on the kind name, the window size and the file list: a repeated call returns
// the same set without loading, while a changed file or size builds a new set. Each new set loads
// four files even though Profile_down.jpg appears twice.
TEST(StatePictures, LoadedOncePerWindowKind) {
    test::App();
    const std::string folder = std::string(VELKARN_BIN_DIR) + "/Skins/";
    const std::array<std::string, 4> files = {folder + "Profile_normal.jpg", folder + "Profile_over.jpg",
                                              folder + "Profile_down.jpg", folder + "Profile_down.jpg"};
    const int before = StatePictureLoadCount();
    StatePictureSet& first = SharedStatePictures("test-profile", QSize(460, 360), files);
    EXPECT_EQ(StatePictureLoadCount(), before + 4);
    StatePictureSet& again = SharedStatePictures("test-profile", QSize(460, 360), files);
    EXPECT_EQ(StatePictureLoadCount(), before + 4);
    EXPECT_EQ(&first, &again);
    // Each picture is the window plus 100 in each direction: 460 x 360 gives 560 x 460, and 200 x
    // 100 gives 300 x 200.
    EXPECT_EQ(first.pictures[0]->size(), QSize(560, 460)); // window plus 100 each way
    // The same kind of window from other files, or at another size, is not
    // handed the pictures cut for the first.
    std::array<std::string, 4> others = files;
    others[0] = folder + "Profile_over.jpg";
    StatePictureSet& otherFiles = SharedStatePictures("test-profile", QSize(460, 360), others);
    EXPECT_NE(&otherFiles, &first);
    EXPECT_EQ(StatePictureLoadCount(), before + 8);
    StatePictureSet& otherSize = SharedStatePictures("test-profile", QSize(200, 100), files);
    EXPECT_NE(&otherSize, &first);
    EXPECT_EQ(otherSize.pictures[0]->size(), QSize(300, 200));
    // A missing file still gives a context to cut from.
    const StatePicture empty = DrawStatePicture(LoadStatePicture(folder + "nothing.jpg"), QSize(10, 10));
    EXPECT_EQ(empty->size(), QSize(110, 110));
}

// Window-sized pictures are decoded into memory of their own: the pixels
// must be exactly Qt's, and a copy must outlive the decoded picture.
TEST(StatePictures, LargePicturesDecodeAsQtDoes) {
    // The channels come from x, y, x ^ y and x + y, each masked to 8 bits, so neighbouring pixels
    // differ in every channel, alpha included.
    test::App();
    const std::string folder = std::string(VELKARN_BIN_DIR) + "/Skins/";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage withAlpha(1100, 700, QImage::Format_ARGB32);
    for (int y = 0; y < withAlpha.height(); ++y) {
        for (int x = 0; x < withAlpha.width(); ++x)
            withAlpha.setPixel(x, y, qRgba(x & 0xff, y & 0xff, (x ^ y) & 0xff, (x + y) & 0xff));
    }
    const QString png = dir.filePath("large.png");
    ASSERT_TRUE(withAlpha.save(png));
    const std::string cases[] = {folder + "main_normal.jpg", png.toStdString(), folder + "Arrow.jpg"};
    for (const std::string& file : cases) {
        QImage expected(QString::fromStdString(file));
        ASSERT_FALSE(expected.isNull()) << file;
        QImage copy;
        {
            const StatePicture decoded = LoadStatePicture(file);
            ASSERT_TRUE(decoded && !decoded->isNull()) << file;
            EXPECT_EQ(decoded->format(), expected.format()) << file;
            copy = *decoded;
        }
        // Both share no memory with a picture that has gone.
        EXPECT_EQ(copy.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
            << file;
    }
}

// SetPicture sizes the slider to the picture, giving 0..10 over 100 pixels: a press at 0 reads 1
// and a press at 90 reads 10. Each press, release and key posts kSliderMessage with the slider's
// id 1178 as wParam and the position as lParam.
TEST(BitmapSlider, PressKeysAndWheelPostPositions) {
    test::App();
    MessageSink parent;
    CBitmapSlider slider(1178, &parent);
    slider.SetRange(0, 10);
    QImage picture(100, 20, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    slider.SetPicture(picture);
    EXPECT_EQ(slider.size(), QSize(100, 20));
    slider.SetPos(5);
    parent.show();

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(slider.GetPos(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 10));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(90, 10));
    EXPECT_EQ(slider.GetPos(), 10);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(90, 10));
    QTest::keyClick(&slider, Qt::Key_PageDown);
    EXPECT_EQ(slider.GetPos(), 10);
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(slider.GetPos(), 0);
    // The notifications are posted, so they arrive only once the queued events are processed.
    QCoreApplication::processEvents();
    // press, release, press, release, Page Down, Home: every one notifies.
    ASSERT_EQ(parent.messages.size(), 6u);
    for (const auto& m : parent.messages) {
        EXPECT_EQ(m.number, kSliderMessage);
        EXPECT_EQ(m.wParam, 1178u);
    }
    EXPECT_EQ(parent.messages[0].lParam, 1);
    EXPECT_EQ(parent.messages[1].lParam, 1); // release reports even without a change
    EXPECT_EQ(parent.messages[4].lParam, 10);
    EXPECT_EQ(parent.messages[5].lParam, 0);
}

// With SetEnabledFlag(false), the click at 90 and the End key change nothing: the position stays 2
// and nothing is posted.
TEST(BitmapSlider, DisabledSliderIgnoresInput) {
    test::App();
    MessageSink parent;
    CBitmapSlider slider(1179, &parent);
    slider.resize(100, 20);
    slider.SetRange(0, 4);
    slider.SetPos(2);
    slider.SetEnabledFlag(false);
    parent.show();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(90, 10));
    QTest::keyClick(&slider, Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.GetPos(), 2);
    EXPECT_TRUE(parent.messages.empty());
}

// A post waits in the queue until processEvents; a send on the same thread is delivered at once
// and returns the sink's answer, 7.
TEST(WindowMessage, PostIsQueuedAndSendFromAnotherThreadWaitsForTheAnswer) {
    test::App();
    MessageSink sink;
    sink.answer = 7;
    PostWindowMessage(&sink, 0x5350, 0x4F50454E, 0);
    EXPECT_TRUE(sink.messages.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].wParam, 0x4F50454Eu);

    EXPECT_EQ(SendWindowMessage(&sink, 0x4D4B, 1, 2), 7);
    EXPECT_EQ(sink.messages.size(), 2u);

    intptr_t result = 0;
    std::atomic<bool> done = false;
    // A send from another thread blocks the worker until the main thread handles the message, so
    // the main loop keeps processing events, at most 10 ms per pass, until done is set; result is
    // read only after join.
    std::thread worker([&] {
        result = SendWindowMessage(&sink, 0x5452, 0x50524F46, 0);
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    EXPECT_EQ(result, 7);
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[2].number, 0x5452u);
}

// ToColorRef puts red in the low byte and blue in the high one, so (1, 2, 3) becomes 0x030201;
// FromColorRef reverses this.
TEST(ColorControls, ColourButtonTakesTheChosenColourAndColorRefsKeepRedLow) {
    test::App();
    EXPECT_EQ(ToColorRef(QColor(1, 2, 3)), 0x030201u);
    EXPECT_EQ(FromColorRef(0x8B9294), QColor(0x94, 0x92, 0x8B));
    CSkinColorBtn button;
    button.resize(80, 26);
    QSignalSpy chosen(&button, &CSkinColorBtn::colourChosen);
    // SetChooser supplies the function a click calls: a returned colour is stored and colourChosen
    // is emitted once, and an empty optional leaves the colour as it was.
    button.SetChooser([](QColor, QWidget*) { return std::optional<QColor>(QColor(10, 20, 30)); });
    button.click();
    EXPECT_EQ(button.GetColor(), QColor(10, 20, 30));
    EXPECT_EQ(chosen.count(), 1);
    button.SetChooser([](QColor, QWidget*) { return std::optional<QColor>(); });
    button.click();
    EXPECT_EQ(button.GetColor(), QColor(10, 20, 30)); // cancelling keeps the colour
    // The swatch at (10, 13) shows the chosen colour, while (60, 5) on the face keeps the button's
    // own colour.
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixel(10, 13), QColor(10, 20, 30).rgb());
    EXPECT_EQ(shot.pixel(60, 5), FromColorRef(0x8B9294).rgb());
}

} // namespace
} // namespace velkarn

namespace velkarn {
namespace {

// Profile.ini gives a dialog with an empty spot at (10, 200); a left press there, a move of (30,
// 20) with the button held and a release must move the window by the same (30, 20).
TEST(BaseDialog, DraggingAnEmptySpotMovesTheWindow) {
    test::App();
    const std::string folder = std::string(VELKARN_BIN_DIR) + "/Skins/";
    CBaseDialog dialog(nullptr, folder + "Profile.ini", folder);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.move(100, 100);
    dialog.show();
    // Events are processed after show, so the window system has handled the show and the move
    // before start is read.
    QApplication::processEvents();
    const QPoint start = dialog.pos();
    const QPointF at(10, 200); // an empty spot beside the list
    const QPointF global = dialog.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    // The move itself changes no button (Qt::NoButton) but holds LeftButton, as a real drag does.
    QMouseEvent drag(QEvent::MouseMove, at + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(30, 20), global + QPointF(30, 20),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    QApplication::processEvents();
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
}

} // namespace
} // namespace velkarn
