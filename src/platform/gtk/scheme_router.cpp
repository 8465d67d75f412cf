/*
 * Registers each custom scheme on the web context once and sends every request to the handler that
 * the requesting web view attached for that scheme. One shared Routes table maps views to their
 * handlers; each registered scheme keeps only a weak pointer to it, so a request that arrives
 * after the router is gone is refused. on_request builds an HttpRequest, reads the body only when
 * the route wants it, and gives the handler a responder; the first call to that responder wins,
 * and finish builds the WebKit answer on the main context. Answers for a view that has been
 * detached, or whose router was destroyed, are dropped through the shared ViewPresence flag.
 */
#include "platform/gtk/scheme_router.h"

#include <libsoup/soup.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <utility>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/main_loop_tasks.h"
#include "platform/gtk/request_body.h"

namespace tarvelo::platform::gtk {

namespace {

// Shared by a view's route and every answer pending for it; cleared when the view leaves.
struct ViewPresence {
  // Cleared by detach or by the router's destructor; finish checks it before touching the request,
  // so a late answer for a departed view never reaches WebKit.
  bool present = true;
};

struct SchemeRoute {
  SchemeHandler handler;
  // Empty means every body is read; otherwise it sees the request (headers, no body) first, and
  // false withholds the body.
  std::function<bool(const HttpRequest&)> wants_body;
};

struct ViewRoute {
  // Each view gets its own flag; every PendingAnswer copies the pointer, so an answer that
  // outlives the route can still see whether the view left.
  std::shared_ptr<ViewPresence> presence = std::make_shared<ViewPresence>();
  std::map<std::string, SchemeRoute> handlers;
};

// One request waiting for its answer.
struct PendingAnswer {
  GObjectRef<WebKitURISchemeRequest> request;
  std::shared_ptr<ViewPresence> presence;
  // Set by the first responder call through exchange; any later call, from whatever thread, sees
  // true and schedules nothing.
  std::atomic<bool> answered{false};

  ~PendingAnswer() {
    // The last responder copy may die on a worker; WebKit objects are released on the
    // main thread only.
    if (WebKitURISchemeRequest* held = request.release()) {
      // Only the raw pointer is captured, so the unref happens on the main context even when this
      // destructor runs elsewhere.
      run_on_main_context([held] { g_object_unref(held); });
    }
  }
};

// Finishes the request with a generic G_IO_ERROR carrying `reason`; the GError is freed here once
// the request has been finished with it.
void refuse(WebKitURISchemeRequest* request, const char* reason) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, reason);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Pairs keep libsoup's iteration order, and a repeated header stays as separate pairs; the result
// is empty when WebKit gives no header set.
Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
  return headers;
}

// Free function of the GBytes: the heap string lives until the bytes' last reference goes, so its
// buffer is handed over without a copy.
void release_body(gpointer body) { delete static_cast<std::string*>(body); }

// Runs on the main context only (the responder posts it there). The length is taken before the
// move, so WebKit is told the exact size of the stream.
void finish(PendingAnswer& pending, HttpResponse response) {
  if (!pending.presence->present) return;
  WebKitURISchemeRequest* request = pending.request.get();

  const gsize length = response.body.size();
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), &release_body, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);

  // A null reason phrase is passed along with the status.
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The header set replaces every header, but the engine takes the MIME type it renders
    // with from the separate content type.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the header set
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

}  // namespace

// registered_schemes remembers every scheme already registered on the context, so a scheme is
// registered once even when several views name it or a view detaches and comes back.
struct SchemeRouter::Routes {
  std::set<std::string> registered_schemes;
  std::map<WebKitWebView*, ViewRoute> views;
};

// User data of one registered scheme, freed by the destroy function given at registration; the
// weak pointer lets the closure outlive the router.
struct SchemeRouter::SchemeClosure {
  std::weak_ptr<Routes> routes;
  std::string scheme;
};

SchemeRouter::SchemeRouter(WebKitWebContext* context)
    : context_(context), routes_(std::make_shared<Routes>()) {}

// Marks every view absent, so answers still pending are dropped once the Routes they came from are
// gone.
SchemeRouter::~SchemeRouter() {
  for (auto& [view, route] : routes_->views) route.presence->present = false;
}

// The view's entry is made on first use; attaching again adds schemes or replaces a scheme's
// handler, leaving the view's other schemes in place.
void SchemeRouter::attach(WebKitWebView* view, std::vector<SchemeRegistration> schemes) {
  ViewRoute& route = routes_->views[view];
  for (auto& registration : schemes) {
    if (routes_->registered_schemes.insert(registration.scheme).second) {
      webkit_web_context_register_uri_scheme(
          context_, registration.scheme.c_str(), &SchemeRouter::on_request,
          new SchemeClosure{routes_, registration.scheme},
          [](gpointer closure) { delete static_cast<SchemeClosure*>(closure); });
      WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
      webkit_security_manager_register_uri_scheme_as_secure(security, registration.scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                  registration.scheme.c_str());
    }
    route.handlers[registration.scheme] =
        SchemeRoute{std::move(registration.handler), std::move(registration.wants_body)};
  }
}

// An unknown view is ignored. The flag is cleared before the entry is erased so that pending
// answers, which hold the flag, see it.
void SchemeRouter::detach(WebKitWebView* view) {
  const auto found = routes_->views.find(view);
  if (found == routes_->views.end()) return;
  found->second.presence->present = false;
  routes_->views.erase(found);
}

// A scheme registered by view A still reaches here for view B's requests; B is refused unless it
// attached that scheme too.
void SchemeRouter::on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* closure = static_cast<const SchemeClosure*>(data);
  const std::shared_ptr<Routes> routes = closure->routes.lock();
  if (!routes) return refuse(request, "the web view is gone");
  const auto view = routes->views.find(webkit_uri_scheme_request_get_web_view(request));
  if (view == routes->views.end()) return refuse(request, "the web view is gone");
  const auto handler = view->second.handlers.find(closure->scheme);
  if (handler == view->second.handlers.end()) return refuse(request, "no handler for this scheme");

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // GET is assumed when WebKit reports no method.
  HttpRequest http_request{
      .method = method != nullptr ? method : "GET",
      .url = webkit_uri_scheme_request_get_uri(request),
      .headers = request_headers(request),
      .body = {},
  };
  // The body is read only for requests the handler has a use for: any frame can send a
  // body that the engine cannot hand over safely (see request_body.cpp).
  const SchemeRoute& route = handler->second;
  if (!route.wants_body || route.wants_body(http_request)) {
    auto body = read_request_body(request);
    if (!body) return refuse(request, "the request body cannot be read");
    http_request.body = std::move(*body);
  } else {
    http_request.body_withheld = true;
  }
  // The answer holds its own reference to the request, keeping it alive until the handler
  // responds, possibly after this function returns.
  auto pending = std::make_shared<PendingAnswer>();
  pending->request = GObjectRef<WebKitURISchemeRequest>::retain(request);
  pending->presence = view->second.presence;
  SchemeResponder responder = [pending](HttpResponse response) {
    if (pending->answered.exchange(true)) return;
    run_on_main_context(
        [pending, response = std::move(response)]() mutable { finish(*pending, std::move(response)); });
  };
  // Copied: the handler may replace the route (attach/detach) while it runs.
  SchemeHandler handle = route.handler;
  handle(std::move(http_request), std::move(responder));
}

}  // namespace tarvelo::platform::gtk
