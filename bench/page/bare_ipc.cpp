// Floor for page-initiated round trips: the least a GTK 4 + WebKitGTK 6.0 program does to
// answer a page through each of the two channels the real program's bridge uses, with no
// dispatch, permissions or encoding of its own.
//
//   bare_ipc <URL> [<certificate.pem> <host>]
//
// Shows the page at URL in a 1280x820 window. The page may then
//  - fetch "ipc://localhost/<anything>" with a POST body: the answer is the same body
//    (status 200, Content-Type application/octet-stream, readable cross-origin);
//  - post a string to the script-message handler "ipc"
//    (window.webkit.messageHandlers.ipc.postMessage): the answer is the evaluation of
//    "window.__bareReply(<the string>)" in the page, the string inlined as a script
//    expression (JSON texts longer than 10240 bytes through JSON.parse of a quoted copy,
//    as the real program's replies are);
//  - post "burst:<count>:<kind>:<size>" to the same handler (kind "json" or "raw"): the
//    floor of a stream of native messages. Small ones (a JSON text under 8192 bytes, raw
//    bytes under 1024) come as <count> evaluations of
//    "window.__bareChannel({ message: <value>, index: <i> })"; larger ones as <count>
//    evaluations of a script that fetches "ipc://localhost/data" (answered with the body
//    from memory) and passes the result on the same way;
//  - post the string "exit" to the same handler: the program ends with status 0.
// The certificate, when given, is trusted for the host (a local HTTPS test server).
// Exits with 1 on a wrong command line, with 2 when no display can be opened.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include "bare_tls.h"

#include <cstdio>
#include <string>

namespace {

struct Run {
  const char* url = nullptr;
  const char* certificate = nullptr;
  const char* host = nullptr;
  GtkApplication* application = nullptr;
  WebKitWebView* view = nullptr;
  int status = 0;
  // The body of the last burst's large messages, and its content type.
  std::string burst_body;
  const char* burst_type = "application/octet-stream";
};

void release_body(gpointer body) { delete static_cast<std::string*>(body); }

// Answers with the request body, as the real program's echo command does; "/data" with
// the large body of the last burst.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* run = static_cast<Run*>(data);
  auto* body = new std::string();
  const char* content_type = "application/octet-stream";
  if (std::string(webkit_uri_scheme_request_get_path(request)) == "/data") {
    *body = run->burst_body;
    content_type = run->burst_type;
  } else if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    char chunk[64 * 1024];
    gsize read = 0;
    while (g_input_stream_read_all(stream, chunk, sizeof chunk, &read, nullptr, nullptr) && read > 0) {
      body->append(chunk, read);
      if (read < sizeof chunk) break;
    }
    g_object_unref(stream);
  }
  const auto length = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), &release_body, body);
  GInputStream* answer_stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(answer_stream, length);
  g_object_unref(answer_stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The reply script for a message: the text as a script expression.
std::string reply_script(const std::string& text) {
  std::string script = "window.__bareReply(";
  if (text.size() > 10240 && (text.front() == '{' || text.front() == '[')) {
    script += "JSON.parse('";
    for (const char character : text) {
      if (character == '\\' || character == '\'') script += '\\';
      script += character;
    }
    script += "')";
  } else {
    script += text;
  }
  script += ")";
  return script;
}

void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (!jsc_value_is_string(value)) return;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize length = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  const std::string message(text != nullptr ? text : "", length);
  g_bytes_unref(bytes);
  if (message.rfind("burst:", 0) == 0) {
    unsigned count = 0, size = 0;
    char kind[8] = {};
    if (std::sscanf(message.c_str(), "burst:%u:%7[a-z]:%u", &count, kind, &size) != 3) return;
    const bool json = std::string(kind) == "json";
    std::string body;
    if (json) {
      body = "\"" + std::string(size >= 2 ? size - 2 : 0, 'x') + "\"";
    } else {
      body.resize(size);
      for (unsigned i = 0; i < size; ++i) body[i] = static_cast<char>(i & 255);
    }
    const bool inline_message = json ? body.size() < 8192 : body.size() < 1024;
    std::string expression;
    if (inline_message && json) {
      expression = body;
    } else if (inline_message) {
      expression = "new Uint8Array([";
      for (unsigned i = 0; i < size; ++i) expression += (i ? "," : "") + std::to_string(i & 255);
      expression += "]).buffer";
    } else {
      run->burst_body = body;
      run->burst_type = json ? "application/json" : "application/octet-stream";
    }
    for (unsigned i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      const std::string script =
          inline_message
              ? "window.__bareChannel({ message: " + expression + ", index: " + index + " })"
              : std::string("fetch('ipc://localhost/data', { method: 'POST' }).then((response) => response.") +
                    (json ? "json" : "arrayBuffer") + "()).then((message) => window.__bareChannel({ message, index: " +
                    index + " }))";
      webkit_web_view_evaluate_javascript(run->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
    return;
  }
  if (message == "exit") {
    g_application_quit(G_APPLICATION(run->application));
    return;
  }
  const std::string script = reply_script(message);
  webkit_web_view_evaluate_javascript(run->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* run = static_cast<Run*>(data);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ipc", &on_ipc_request, run, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

  trust_test_certificate(run->certificate, run->host);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ipc", nullptr);
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(&on_message), run);

  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  run->view = WEBKIT_WEB_VIEW(view);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(run->view, run->url);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s <URL> [<certificate.pem> <host>]\n", argv[0]);
    return 1;
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  Run run;
  run.url = argv[1];
  if (argc == 4) {
    run.certificate = argv[2];
    run.host = argv[3];
  }
  run.application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(run.application, "activate", G_CALLBACK(&on_activate), &run);
  char* application_argv[] = {argv[0], nullptr};
  g_application_run(G_APPLICATION(run.application), 1, application_argv);
  g_object_unref(run.application);
  return run.status;
}
