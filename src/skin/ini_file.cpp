/*
 * Passes the stored path to the platform profile functions on each read and write.
 */
#include "skin/ini_file.h"

#include "platform/ini_file.h"

namespace velkarn {

void CIniFile::SetPath(std::string path) {
    m_path = std::move(path);
}

std::optional<std::string> CIniFile::GetString(std::string_view section, std::string_view key,
                                               std::string_view defaultValue) const {
    IniText text = GetPrivateProfileString(section, key, defaultValue, 2048, m_path);
    // An empty value and a missing key with an empty default both give nothing, so the two cannot
    // be told apart.
    if (text.text.empty()) {
        return std::nullopt;
    }
    return std::move(text.text);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view text) const {
    return WritePrivateProfileString(section, key, text, m_path);
}

} // namespace velkarn
