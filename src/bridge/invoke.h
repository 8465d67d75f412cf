#pragma once
// A page call as the native side sees it: the request either transport builds, the reply
// that goes back, and the call handed to a command handler.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "bridge/host.h"
#include "context/permissions/permission_table.h"
#include "platform/platform.h"
#include "support/json/reader.h"
#include "support/url/url.h"

namespace tarvelo {
class TaskPool;
}

namespace tarvelo::bridge {

// A payload or result that travels as bytes rather than as JSON.
struct RawBytes {
  std::string bytes;
};

using InvokeBody = std::variant<boost::json::value, RawBytes>;

struct InvokeRequest {
  std::string command;
  std::uint32_t success_callback = 0;
  std::uint32_t error_callback = 0;
  url::Url origin;
  InvokeBody body;
  platform::Headers headers;
  std::string invoke_key;
  // The page document that made the call (see is_document_id); empty when the call did
  // not say. Replies and later messages for the call are only ever run in that document.
  std::string document;
};

// The value of the request header `name`, compared without regard to ASCII case; null
// when absent.
const std::string* find_header(const platform::Headers& headers, std::string_view name);

// A decimal unsigned 32-bit number with at most one leading "+", as ids travel in headers
// and channel references; nothing for any other text.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

// A document id as the page scripts make them: 32 lower-case hexadecimal digits. Only ids
// of this form are taken from a call, so one can be written into a script as it is.
bool is_document_id(std::string_view text);

// `script`, made to run only while the document `document` is the one shown; `script`
// itself when `document` is empty. A page that has replaced that document cannot run it,
// see it or see the values it carries.
std::string for_document(std::string_view document, std::string_view script);
// What for_document() writes before and after the script, for building one in place.
struct DocumentGuard {
  std::string before;
  std::string_view after;
};
DocumentGuard document_guard(std::string_view document);

struct JsonReply {
  std::string json;  // the serialised result
  // Made by the JSON writer from a value, so certain to parse; other texts are checked
  // before a page sees them.
  bool well_formed = false;
};
struct RawReply {
  std::string bytes;
};
struct ErrorReply {
  boost::json::value error;
};
using InvokeReply = std::variant<JsonReply, RawReply, ErrorReply>;

// Any thread. The calls that the native side holds and has not answered yet, over the whole
// process: a call counts from the moment its responder is made until it answers or is
// dropped unanswered. Diagnostics and tests read it to see that nothing is left behind.
std::size_t calls_in_flight();

// Delivers the one reply of a call. Any thread; only the first use counts, and a responder
// dropped unused sends nothing.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::function<void(InvokeReply)> deliver)
      : state_(std::make_shared<State>(std::move(deliver))) {}

  void respond(InvokeReply reply) const {
    if (!state_ || state_->used.exchange(true)) return;
    State::count_answered();
    state_->deliver(std::move(reply));
  }

 private:
  struct State {
    explicit State(std::function<void(InvokeReply)> d);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    static void count_answered();
    std::function<void(InvokeReply)> deliver;
    std::atomic<bool> used{false};
  };
  std::shared_ptr<State> state_;
};

// What a command's handler returns: a JSON value, raw bytes, or an error value.
using CommandResult = std::expected<std::variant<boost::json::value, RawBytes>, boost::json::value>;

// A call handed to a component: the command name after "|", the arguments, where it came
// from and the grants that let it through. Movable, so asynchronous handlers can take it
// to a worker thread; answered exactly once.
class Invocation {
 public:
  Invocation(std::string command, InvokeBody body, platform::Headers headers, WebViewLabels webview,
             std::string document, std::vector<const context::CommandGrant*> grants, Host& host, TaskPool* pool,
             Responder responder)
      : command_(std::move(command)),
        body_(std::move(body)),
        headers_(std::move(headers)),
        webview_(std::move(webview)),
        document_(std::move(document)),
        grants_(std::move(grants)),
        host_(&host),
        pool_(pool),
        responder_(std::move(responder)) {}

  const std::string& command() const { return command_; }
  const InvokeBody& body() const { return body_; }
  const platform::Headers& headers() const { return headers_; }
  const WebViewLabels& webview() const { return webview_; }
  // The calling document (empty when unknown): what the call leaves behind for the page,
  // such as listeners, belongs to that document only.
  const std::string& document() const { return document_; }
  const std::vector<const context::CommandGrant*>& grants() const { return grants_; }
  Host& host() const { return *host_; }

  void resolve(const boost::json::value& result) const;
  // Answers with a result already serialised (with json::to_text).
  void resolve_text(std::string json) const { responder_.respond(JsonReply{std::move(json)}); }
  void resolve_bytes(std::string bytes) const { responder_.respond(RawReply{std::move(bytes)}); }
  void reject(boost::json::value error) const { responder_.respond(ErrorReply{std::move(error)}); }
  void finish(CommandResult result) const;

  // Runs `task` with this call on the asynchronous task pool.
  void run_async(std::function<void(Invocation&)> task) &&;

  // Reads the named argument `key`; the error is the whole rejection text.
  template <class T>
  std::expected<T, std::string> arg(std::string_view key) const;

  // The rejection text for argument `key` that could not be read because of `text`; for
  // commands that read an argument in two steps (its meaning depends on another one).
  std::string invalid_args(std::string_view key, std::string_view text) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(text);
  }

 private:

  std::string command_;
  InvokeBody body_;
  platform::Headers headers_;
  WebViewLabels webview_;
  std::string document_;
  std::vector<const context::CommandGrant*> grants_;
  Host* host_;
  TaskPool* pool_;
  Responder responder_;
};

// How a command parameter of type T is read from its JSON value. Most types need the
// value only (json::Reader); a type bound to the call itself, such as a channel back to
// the calling page, specialises this to see the call.
template <class T>
struct ArgReader {
  static std::expected<T, std::string> read(const Invocation&, const boost::json::value& value) {
    return json::Reader<T>::read(value);
  }
};

// null reads as absent.
template <class T>
struct ArgReader<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Invocation& call, const boost::json::value& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = ArgReader<T>::read(call, value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
std::expected<T, std::string> Invocation::arg(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(body_)) {
    return std::unexpected(invalid_args(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                                 " but the IPC call used a bytes payload"));
  }
  const auto& body = std::get<boost::json::value>(body_);
  const boost::json::value* value = body.is_object() ? body.get_object().if_contains(key) : nullptr;
  if (!value || (value->is_null() && IsOptional<T>::value)) {
    if constexpr (IsOptional<T>::value) {
      return T{};
    } else {
      return std::unexpected(invalid_args(key, "command " + command_ + " missing required key " + std::string(key)));
    }
  }
  auto read = ArgReader<T>::read(*this, *value);
  if (!read) return std::unexpected(invalid_args(key, read.error()));
  return std::move(*read);
}

}  // namespace tarvelo::bridge
