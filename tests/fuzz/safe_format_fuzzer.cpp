// Feeds language texts to the formatters the way a translation would use
// them: any text as the format, with one integer or one path. Besides not
// crashing, the formatter may expand at most the one conversion its argument
// is meant for; a text with no such conversion, or with more conversions,
// must come back as written (with "%%" made "%"), so nothing is ever read
// past the one argument. The fuzzer judges each text with a small parser of
// its own rather than asking the formatter.
#include "fuzz_support.h"

#include "platform/safe_format.h"

#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

std::string Literal(std::string_view f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        out += f[i];
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%')
            ++i;
    }
    return out;
}

struct Directive {
    size_t begin = 0;
    size_t end = 0; // one past the conversion character; 0 when the text ends first
    std::string length;
    char conv = 0;
    int width = -1;
    int precision = -1;
    bool flagMinus = false;
};

// Every '%' that does not start "%%" starts a directive.
std::vector<Directive> Directives(std::string_view f) {
    std::vector<Directive> found;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        Directive d;
        d.begin = i;
        size_t j = i + 1;
        while (j < f.size() && std::string_view("-+ #0").find(f[j]) != std::string_view::npos)
            d.flagMinus |= f[j++] == '-';
        auto number = [&](int& out) {
            long long v = 0;
            bool any = false;
            while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
                v = std::min<long long>(v * 10 + (f[j++] - '0'), 1'000'000);
                any = true;
            }
            out = any ? static_cast<int>(v) : out;
            return any;
        };
        number(d.width);
        if (j < f.size() && f[j] == '.') {
            ++j;
            d.precision = 0;
            number(d.precision);
        }
        if (j < f.size() && (f[j] == 'h' || f[j] == 'l')) {
            d.length += f[j++];
            if (j < f.size() && f[j] == d.length[0])
                d.length += f[j++];
        }
        if (j < f.size()) {
            d.conv = f[j];
            d.end = j + 1;
        }
        found.push_back(d);
        i = d.end == 0 ? f.size() : d.end - 1;
    }
    return found;
}

bool IntegerConversion(const Directive& d) {
    return d.end != 0 && std::string_view("diuxXo").find(d.conv) != std::string_view::npos;
}

bool StringConversion(const Directive& d) {
    return d.end != 0 && ((d.conv == 's' && (d.length.empty() || d.length == "l")) ||
                          (d.conv == 'S' && d.length.empty()));
}

bool FieldsInRange(const Directive& d) {
    return d.width <= 512 && d.precision <= 512;
}

// Characters as the precision counts them: every byte that does not continue
// a sequence starts one, and so does the first byte whatever it is.
size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        n += i == 0 || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80;
    return n;
}

// The text around the one directive stands as written; returns the field between.
std::string_view Field(std::string_view out, std::string_view format, const Directive& d) {
    const std::string before = Literal(format.substr(0, d.begin));
    const std::string after = Literal(format.substr(d.end));
    Check(out.size() >= before.size() + after.size(), "the text around the field is kept");
    Check(out.starts_with(before), "the text before the field is kept");
    Check(out.ends_with(after), "the text after the field is kept");
    return out.substr(before.size(), out.size() - before.size() - after.size());
}

void CheckInteger(std::string_view format, int64_t value) {
    const std::string out = FormatInt(format, value);
    const auto directives = Directives(format);
    if (directives.size() != 1 || !IntegerConversion(directives[0]) || !FieldsInRange(directives[0])) {
        Check(out == Literal(format), "a text without exactly one integer conversion stays literal");
        return;
    }
    const Directive& d = directives[0];
    const std::string_view field = Field(out, format, d);
    Check(field.size() <= 512 + 24, "an integer field is no longer than its width or its digits");
    Check(field.find_first_not_of("0123456789abcdefABCDEFxX+- ") == std::string_view::npos,
          "an integer field holds only the number");
}

void CheckString(std::string_view format, std::string_view value) {
    const std::string out = FormatString(format, value);
    const auto directives = Directives(format);
    if (directives.size() != 1 || !StringConversion(directives[0]) || !FieldsInRange(directives[0])) {
        Check(out == Literal(format), "a text without exactly one string conversion stays literal");
        return;
    }
    const Directive& d = directives[0];
    std::string_view field = Field(out, format, d);
    // Padding is blanks on one side; what is left is the start of the value.
    const size_t shown = std::min(CodePoints(value), d.precision >= 0 ? size_t(d.precision) : SIZE_MAX);
    const size_t padding = d.width > 0 && size_t(d.width) > shown ? size_t(d.width) - shown : 0;
    Check(field.size() >= padding, "the field is padded to its width");
    field = d.flagMinus ? field.substr(0, field.size() - padding) : field.substr(padding);
    Check(value.starts_with(field), "the field is the start of the value");
    Check(CodePoints(field) == shown, "the precision counts characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t mode = in.U8();
    if (mode & 1) {
        const std::string value = in.Text();
        const auto rest = in.Rest();
        CheckString(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), value);
    } else {
        const auto value = static_cast<int64_t>(uint64_t{in.U32()} | (uint64_t{in.U32()} << 32));
        const auto rest = in.Rest();
        CheckInteger(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), value);
    }
    return 0;
}
