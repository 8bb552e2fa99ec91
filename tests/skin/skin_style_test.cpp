// The style the program gives every control the skin pictures do not draw:
// read from the shipped skin, its text readable on every background it is
// drawn on, and a skin without the section, or with a colour mistyped,
// keeping the shipped look.
#include "qt_app.h"
#include "skin/skin_style.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

const std::string kMainIni = std::string(VELKARN_BIN_DIR) + "/Skins/Main.ini";

TEST(SkinStyle, TheShippedSkinsTextsReadOnTheirBackgrounds) {
    const SkinStyle s = LoadSkinStyle(kMainIni);
    EXPECT_EQ(s.highlight, QColor(0x13, 0x6A, 0x8C)) << "the skin's STYLE section was not read";
    const struct {
        const char* what;
        QColor text, background;
    } pairs[] = {
        {"list text", s.text, s.base},
        {"every other row", s.text, s.alternateBase},
        {"selected row", s.highlightedText, s.highlight},
        {"label", s.label, s.window},
        {"button caption", s.text, s.button},
    };
    for (const auto& p : pairs)
        EXPECT_GE(ContrastRatio(p.text, p.background), 4.5) << p.what;
    // Disabled text stands back from enabled text.
    EXPECT_LT(ContrastRatio(s.disabledText, s.base), ContrastRatio(s.text, s.base) / 2);
}

TEST(SkinStyle, MissingOrMistypedEntriesKeepTheShippedLook) {
    test::TempDir dir;
    const SkinStyle shipped;
    EXPECT_EQ(LoadSkinStyle(dir.File("none.ini")).base, shipped.base);
    const std::string ini = dir.Write("Main.ini", "[STYLE]\r\nBase=#102030\r\nText=not a colour\r\n"
                                                  "Highlight=\r\nFontSize=200\r\nFont=DejaVu Sans\r\n");
    const SkinStyle read = LoadSkinStyle(ini);
    EXPECT_EQ(read.base, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(read.text, shipped.text);
    EXPECT_EQ(read.highlight, shipped.highlight);
    EXPECT_EQ(read.fontPoints, shipped.fontPoints);
    EXPECT_EQ(read.fontFamily, "DejaVu Sans");
}

TEST(SkinStyle, ContrastRatioFollowsRelativeLuminance) {
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // The light desktop look's grey rows on white, which did not read.
    EXPECT_LT(ContrastRatio(QColor(0xA0, 0xA0, 0xA4), Qt::white), 4.5);
}

TEST(SkinStyle, AppliedToTheApplicationEveryPlainControlIsDark) {
    test::App();
    const SkinStyle s = LoadSkinStyle(kMainIni);
    ApplySkinStyle(*qApp, s);
    QLineEdit edit;
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), s.base);
    EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Text), s.disabledText);
    EXPECT_EQ(edit.palette().color(QPalette::Inactive, QPalette::Highlight), s.highlight);
    EXPECT_TRUE(qApp->styleSheet().contains("QScrollBar"));
}

} // namespace
} // namespace velkarn
