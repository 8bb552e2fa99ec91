// A small JSON writer for velkarnctl's --json output: one document built
// front to back, with strings escaped as RFC 8259 asks (control characters
// as \u00XX, so any key name or macro name from a file stays valid JSON).
//
// Thread safety: a plain value, one writer per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkarn {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of an object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view text);
    JsonWriter& Int(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The document followed by a line end.
    std::string Text() const { return m_text + "\n"; }

private:
    void BeforeValue();

    std::string m_text;
    // One entry per open object or array: whether it has a member yet.
    std::vector<bool> m_hasMember;
    bool m_afterKey = false;
};

// text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

} // namespace velkarn
