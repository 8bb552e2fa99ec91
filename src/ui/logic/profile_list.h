// The rows of the profile manager's list and what its Apply records: rows
// 0..2 stand for the keyboard's onboard profiles (all three live in the one
// profile store file), rows from 3 on for profile files the user added. The
// files are listed and recorded by path only, never read.
//
// Pure functions over strings; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace velkarn {

constexpr int kOnboardRowCount = 3;

struct ProfileRow {
    std::string name;   // column 1: the file name without folder and extension
    std::string folder; // column 2: the folder, ending in "/"
    std::string path;   // what the registry records for the row
};

// The row of an added file: "/a/b/c.fwc" gives "c" in "/a/b/", recorded as
// the file's own path.
ProfileRow RowForFile(const std::string& path);

// The three onboard rows, named like the profile buttons so they can be told
// apart, in the folder of the profile store file, and recorded as that file
// with the ".fwc" extension.
std::vector<ProfileRow> OnboardRows(const std::array<std::string, 3>& names,
                                    const std::string& storeFilePath);

// The registry values of the list: "PROFILE00" = the number of rows, then
// "PROFILE01", "PROFILE02", ... = each row's path, in row order.
std::vector<std::pair<std::string, std::string>> ProfileRegistryValues(const std::vector<ProfileRow>& rows);

// The onboard profile a checked row makes active: rows 0..2 are profiles
// 0..2; an added file's row or no checked row (-1) switches nothing (-1),
// since the keyboard has no profile above 2.
int SwitchTargetOfRow(int checkedRow);

// Only added files leave the list: the onboard rows keep their places, as
// their row number is the profile they stand for.
bool RowDeletable(int row, int rowCount);

} // namespace velkarn
