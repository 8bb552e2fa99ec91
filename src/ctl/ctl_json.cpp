/*
 * Serialises a --json document; indent -1 means one compact line.
 */
#include "ctl/ctl_json.h"

namespace velkarn {

std::string JsonText(const Json& document) {
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace velkarn
