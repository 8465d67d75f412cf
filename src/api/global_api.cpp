/*
 * Copies the four embedded script views into owned strings and returns them as one list, core API
 * first.
 */
#include "api/global_api.h"

#include "api/scripts.h"

namespace tarvelo::api {

std::vector<std::string> global_api_scripts() {
  return {std::string(scripts::core_api), std::string(scripts::deep_link), std::string(scripts::log),
          std::string(scripts::opener)};
}

}  // namespace tarvelo::api
