// velkarnctl's --json output: one document per call, built as a value and
// written in one line. The writing is nlohmann-json's (escaping, numbers);
// keys keep the order they are set in, so the documents read like the
// man page shows them.
//
// Thread safety: plain values, one per thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace velkarn {

using Json = nlohmann::ordered_json;

// The document on one line, followed by a line end. Text that is not valid
// UTF-8 (a macro name from a damaged profile file) gets U+FFFD in place of
// its bad bytes instead of ending the output.
std::string JsonText(const Json& document);

} // namespace velkarn
