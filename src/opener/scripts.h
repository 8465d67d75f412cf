#pragma once
// The opener's page script, embedded at build time from src/opener/scripts/.

#include <string_view>

namespace tarvelo::opener::scripts {

extern const std::string_view link_click;

}  // namespace tarvelo::opener::scripts
