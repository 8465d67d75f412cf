#pragma once
// Custom URL schemes of the shared web context, each request routed to the handler of
// the web view that made it. Main thread only; the responders it hands to handlers may be
// called from any thread.

#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace tarvelo::platform::gtk {

class SchemeRouter {
 public:
  // One router per web context: the context accepts each scheme name only once.
  explicit SchemeRouter(WebKitWebContext* context);
  ~SchemeRouter();
  SchemeRouter(const SchemeRouter&) = delete;
  SchemeRouter& operator=(const SchemeRouter&) = delete;

  // Routes the view's requests for these schemes to their handlers. A scheme the context
  // does not know yet is registered on it, marked secure and CORS-enabled.
  void attach(WebKitWebView* view, std::vector<SchemeRegistration> schemes);
  // Requests of the view are refused from now on, and answers still pending for it are
  // dropped.
  void detach(WebKitWebView* view);

 private:
  struct Routes;
  struct SchemeClosure;
  static void on_request(WebKitURISchemeRequest* request, gpointer closure);

  WebKitWebContext* context_;
  std::shared_ptr<Routes> routes_;
};

}  // namespace tarvelo::platform::gtk
