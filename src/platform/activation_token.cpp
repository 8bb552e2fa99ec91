/*
 * Checks that a token is non-empty, short enough, and printable ASCII without spaces.
 */
#include "platform/activation_token.h"

#include <algorithm>

namespace velkarn {

bool PlausibleActivationToken(const std::string& text) {
    return !text.empty() && text.size() <= kMaxActivationToken &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

} // namespace velkarn
