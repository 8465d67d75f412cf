/*
 * Supplies the helpers page calls share: header lookup, strict decimal id parsing, document ids
 * and the guard that confines a script to one document, plus the answering and scheduling of an
 * Invocation. A process-wide counter tracks responders that have not answered: each State adds one
 * when made and removes it either on its first respond or, if never used, when destroyed.
 * run_command picks a table entry by name and either runs it in place or moves the call onto the
 * task pool.
 */
#include "bridge/invoke.h"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "bridge/command_table.h"
#include "support/json/writer.h"
#include "support/task_pool.h"

namespace tarvelo::bridge {

namespace {

std::atomic<std::size_t> unanswered_calls{0};

}  // namespace

std::size_t calls_in_flight() { return unanswered_calls.load(std::memory_order_relaxed); }

Responder::State::State(std::function<void(InvokeReply)> d) : deliver(std::move(d)) {
  unanswered_calls.fetch_add(1, std::memory_order_relaxed);
}

Responder::State::~State() {
  // An answered responder already took itself off the counter in respond, so only an unused one
  // subtracts here and each call counts out exactly once.
  if (!used.load(std::memory_order_relaxed)) unanswered_calls.fetch_sub(1, std::memory_order_relaxed);
}

void Responder::State::count_answered() { unanswered_calls.fetch_sub(1, std::memory_order_relaxed); }

const std::string* find_header(const platform::Headers& headers, std::string_view name) {
  // Only ASCII A to Z are folded; every other byte must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [&](char x, char y) { return lower(x) == lower(y); })) {
      return &value;
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  // from_chars rejects values beyond 32 bits, e.g. "4294967296" gives result_out_of_range and so
  // nothing.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_document_id(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

DocumentGuard document_guard(std::string_view document) {
  // No document known: an empty guard, so for_document returns the script unchanged.
  if (document.empty()) return {};
  assert(is_document_id(document));
  // The property is defined by the page scripts before any page code runs and can be
  // neither changed nor removed; a comparison with a literal runs no page code. So a
  // document other than the caller's skips the whole script, its values included.
  std::string before = "if (window.__SHELL_DOCUMENT__ === \"";
  before.append(document);
  before += "\") { ";
  return {std::move(before), " }"};
}

// For document d and script f() the result is: if (window.__SHELL_DOCUMENT__ === "d") { f() }.
std::string for_document(std::string_view document, std::string_view script) {
  DocumentGuard guard = document_guard(document);
  std::string out = std::move(guard.before);
  out.reserve(out.size() + script.size() + guard.after.size());
  out.append(script);
  out.append(guard.after);
  return out;
}

void Invocation::resolve(const boost::json::value& result) const {
  responder_.respond(JsonReply{json::to_text(result), true});
}

void Invocation::finish(CommandResult result) const {
  if (!result) return reject(std::move(result.error()));
  // A handler error is rejected, raw bytes are answered as bytes, and anything else is serialised
  // as JSON.
  if (auto* bytes = std::get_if<RawBytes>(&*result)) return resolve_bytes(std::move(bytes->bytes));
  resolve(std::get<boost::json::value>(*result));
}

void Invocation::run_async(std::function<void(Invocation&)> task) && {
  // The pool pointer is read before *this is moved into the job; with no pool, as after shut_down,
  // the job runs at once on this thread.
  TaskPool* pool = pool_;
  auto job = [call = std::move(*this), task = std::move(task)]() mutable { task(call); };
  if (pool) {
    pool->submit(std::move(job));
  } else {
    job();
  }
}

bool run_command(const std::vector<Command>& table, Invocation& call) {
  for (const Command& command : table) {
    // The first entry with a matching name wins; after the asynchronous branch the caller's call
    // has been moved away, and true is returned whether or not the handler has answered yet.
    if (command.name != call.command()) continue;
    if (command.run == Run::OnMainThread) {
      command.handle(call);
    } else {
      std::move(call).run_async(command.handle);
    }
    return true;
  }
  return false;
}

}  // namespace tarvelo::bridge
