// The profile manager's rows and what its Apply records and switches.
#include "ui/logic/profile_list.h"

#include <gtest/gtest.h>

namespace velkarn {
namespace {

// RowForFile names a row by its last path component with only the final extension stripped
// ("my.game.fwc" gives "my.game"). A name that is only a leading-dot part keeps it, and the folder
// keeps its trailing slash.
TEST(ProfileListTest, AnAddedFileShowsItsNameAndFolderAndKeepsItsPath) {
    struct Case {
        std::string path;
        std::string name;
        std::string folder;
    };
    const Case cases[] = {
        {"/home/u/Profiles/Game.fwc", "Game", "/home/u/Profiles/"},
        {"/home/u/my.game.fwc", "my.game", "/home/u/"},
        {"/home/u/backup.bin", "backup", "/home/u/"},
        {"/home/u/.hidden", ".hidden", "/home/u/"},
        {"/noextension", "noextension", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProfileRow row = RowForFile(c.path);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.folder, c.folder);
        EXPECT_EQ(row.path, c.path);
    }
}

TEST(ProfileListTest, TheRegistryRecordsTheRowCountThenEveryRowInOrder) {
    // OnboardRows gives all three names the folder of the given path. The registry values then
    // record each onboard row as that path plus ".fwc".
    std::vector<ProfileRow> rows =
        OnboardRows({"Profile 1", "Profile 2", "Profile 3"}, "/d/Ferrowyn Driver/$Profile0");
    EXPECT_EQ(rows[1].name, "Profile 2");
    EXPECT_EQ(rows[1].folder, "/d/Ferrowyn Driver/");
    rows.push_back(RowForFile("/x/extra.fwc"));
    // PROFILE00 holds the row count, four once the added row is in. PROFILE01 onward hold each
    // row's path in row order.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PROFILE00", "4"},
        {"PROFILE01", "/d/Ferrowyn Driver/$Profile0.fwc"},
        {"PROFILE02", "/d/Ferrowyn Driver/$Profile0.fwc"},
        {"PROFILE03", "/d/Ferrowyn Driver/$Profile0.fwc"},
        {"PROFILE04", "/x/extra.fwc"},
    };
    EXPECT_EQ(ProfileRegistryValues(rows), expected);
}

TEST(ProfileListTest, OnlyOnboardRowsSwitchAndOnlyAddedRowsLeave) {
    const int rowCount = 5;
    // The loop runs from -1 to rowCount so both out-of-range ends are tried. Rows 0 to 2 switch to
    // themselves. Only rows 3 to rowCount - 1, the added files, are deletable.
    for (int row = -1; row <= rowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(SwitchTargetOfRow(row), row >= 0 && row <= 2 ? row : -1);
        EXPECT_EQ(RowDeletable(row, rowCount), row >= 3 && row < rowCount);
    }
}

} // namespace
} // namespace velkarn
