/*
 * Binds the keyboard with collecting prompts, then prints any message text they gathered to
 * standard error.
 */
#include "ctl/direct_host.h"

#include <cstdio>

namespace velkarn {

bool DirectCtlHost::Bind(std::string& error) {
    CollectingPrompts prompts;
    const bool bound = m_keyboard.Bind(error, prompts);
    if (!prompts.Text().empty())
        std::fprintf(stderr, "%s", prompts.Text().c_str());
    return bound;
}

} // namespace velkarn
