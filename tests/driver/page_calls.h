#pragma once
// Page calls made through the headless driver's "scheme" op, as the fetch transport makes
// them, and their replies.

#include <optional>
#include <string>

#include <boost/json.hpp>

#include "context/build_settings.h"
#include "driver_session.h"

namespace tarvelo::testing {

inline const std::string kProductionOrigin(context::build_settings::kProductionOrigin);

struct Call {
  std::string command = "plugin:app|version";
  std::string method = "POST";
  std::string content_type = "application/json";
  std::string body;
  std::optional<std::string> body_base64;
  std::optional<std::string> origin = kProductionOrigin;
  std::optional<std::string> callback = "1";
  std::optional<std::string> error = "2";
  std::optional<std::string> key;  // the session's key when absent
  bool omit_key = false;
  std::optional<std::string> document;  // the Shell-Document header
};

// Sends the call and waits for its "response" line.
boost::json::object fetch(DriverSession& session, const Call& call);

// A JSON call from the production origin: the parsed result, or the error value.
struct Reply {
  bool ok = false;
  boost::json::value value;
};
Reply invoke(DriverSession& session, const std::string& command, const boost::json::value& args = boost::json::object{},
             const std::string& document = {});

}  // namespace tarvelo::testing
