/*
 * Builds the profile manager's list rows and the registry values that record them. RowForFile and
 * OnboardRows split a path into name and folder through the local helpers. ProfileRegistryValues
 * numbers the rows as PROFILE values. SwitchTargetOfRow and RowDeletable treat only the first
 * kOnboardRowCount rows as onboard profiles.
 */
#include "ui/logic/profile_list.h"

#include <cstdio>

namespace velkarn {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The trailing slash is kept, so "/a/b/c.fwc" gives "/a/b/", and a bare name gives an empty
    // folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot starts a hidden file's name, not its extension.
    const size_t dot = name.rfind('.');
    // The dot > 0 test leaves ".profile" whole, and "c.tar.fwc" loses only ".fwc", giving "c.tar".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string ValueName(int number) {
    char name[32];
    // Pads to at least two digits: 0 gives "PROFILE00" and 12 gives "PROFILE12".
    std::snprintf(name, sizeof name, "%s%02d", "PROFILE", number);
    return name;
}

} // namespace

ProfileRow RowForFile(const std::string& path) {
    return {StemOf(path), FolderOf(path), path};
}

std::vector<ProfileRow> OnboardRows(const std::array<std::string, 3>& names,
                                    const std::string& storeFilePath) {
    std::vector<ProfileRow> rows;
    for (const std::string& name : names)
        rows.push_back({name, FolderOf(storeFilePath), storeFilePath + ".fwc"});
    return rows;
}

std::vector<std::pair<std::string, std::string>> ProfileRegistryValues(const std::vector<ProfileRow>& rows) {
    std::vector<std::pair<std::string, std::string>> values;
    values.emplace_back(ValueName(0), std::to_string(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        values.emplace_back(ValueName(static_cast<int>(r) + 1), rows[r].path);
    return values;
}

int SwitchTargetOfRow(int checkedRow) {
    return checkedRow >= 0 && checkedRow < kOnboardRowCount ? checkedRow : -1;
}

bool RowDeletable(int row, int rowCount) {
    return row >= kOnboardRowCount && row < rowCount;
}

} // namespace velkarn
