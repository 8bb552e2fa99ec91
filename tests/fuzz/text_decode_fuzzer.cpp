// Feeds the text decoding every settings, language and registry file goes
// through: any bytes as a file (UTF-8 with or without BOM, UTF-16 with BOM),
// and the UTF-8 <-> UTF-16 conversions behind the profile file's texts and
// the INI reader's character counts.
//   - A decoded file holds no NUL; the same text saved as UTF-8, or as
//     UTF-16LE or UTF-16BE with a BOM, decodes to itself.
//   - Conversion always gives well-formed UTF-16; well-formed text survives a
//     round trip either way.
//   - The UTF-16 length and the cut by UTF-16 units agree with each other.
#include "fuzz_support.h"

#include "platform/text_decode.h"
#include "platform/utf.h"

#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

bool WellFormed(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Shortest-form sequences of scalar values only, judged here without the
// converter's help.
bool WellFormedUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto t = static_cast<uint8_t>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::vector<uint8_t> AsUtf16File(std::u16string_view text, bool little) {
    std::vector<uint8_t> bytes = little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
    for (const char16_t c : text) {
        const auto low = static_cast<uint8_t>(c);
        const auto high = static_cast<uint8_t>(c >> 8);
        bytes.push_back(little ? low : high);
        bytes.push_back(little ? high : low);
    }
    return bytes;
}

std::span<const uint8_t> BytesOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void CheckFile(std::span<const uint8_t> bytes) {
    const auto text = DecodeTextFile(bytes);
    if (!text)
        return;
    Check(text->find('\0') == std::string::npos, "a decoded file holds no NUL");
    // Lines and counts of any decoded text.
    size_t joined = 0;
    for (const std::string& line : SplitLines(*text))
        joined += line.size();
    Check(joined <= text->size(), "lines are parts of the text");

    const std::u16string wide = Utf8ToUtf16(*text);
    const std::string clean = Utf16ToUtf8(wide);
    // Once cleaned of broken sequences, a text reads back the same whichever
    // way it was saved.
    for (const bool little : {true, false})
        Check(DecodeTextFile(AsUtf16File(wide, little)) == clean, "a UTF-16 file decodes to its text");
    std::string withBom = "\xEF\xBB\xBF" + clean;
    Check(DecodeTextFile(BytesOf(withBom)) == clean, "a UTF-8 file with BOM decodes to its text");
}

void CheckUtf8(std::string_view s) {
    const std::u16string wide = Utf8ToUtf16(s);
    Check(WellFormed(wide), "UTF-8 converts to well-formed UTF-16");
    const std::string back = Utf16ToUtf8(wide);
    Check(Utf8ToUtf16(back) == wide, "a converted text converts back to itself");
    if (WellFormedUtf8(s))
        Check(back == s, "well-formed UTF-8 survives the round trip");
    else
        Check(back != s, "broken UTF-8 is mended");

    const size_t units = Utf16Length(s);
    Check(Utf8PrefixByUtf16Units(s, units) == s, "the whole text fits its own length");
    for (size_t cut = 0; cut <= std::min<size_t>(units, 8); ++cut) {
        const std::string_view prefix = Utf8PrefixByUtf16Units(s, cut);
        Check(s.starts_with(prefix), "a cut is a prefix");
        Check(Utf16Length(prefix) <= cut, "a cut never exceeds its units");
        Check(cut == 0 || Utf16Length(prefix) + 1 >= cut, "a cut loses at most one unit to a pair");
    }
}

void CheckUtf16(std::span<const uint8_t> bytes) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    const std::string narrow = Utf16ToUtf8(wide);
    const std::u16string back = Utf8ToUtf16(narrow);
    Check(WellFormed(back), "converted UTF-16 is well-formed");
    if (WellFormed(wide))
        Check(back == wide, "well-formed UTF-16 survives the round trip");
    Check(Utf16Length(narrow) == back.size(), "the UTF-16 length counts the converted units");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    CheckFile(bytes);
    CheckUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckUtf16(bytes);
    return 0;
}
