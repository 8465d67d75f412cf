// Baseline for "process start to the page's first script": the least a GTK 4 +
// WebKitGTK 6.0 program does to show a page in a 1280x820 window and hear from it.
//
//   bare_webview <URL> [<certificate.pem> <host>]
//
// Prints the milliseconds from the start of the process to the first message the page
// posts, then exits with 0. The page may post either through WebKit's own handler
// (window.webkit.messageHandlers.ipc.postMessage) or through window.ipc.postMessage, which
// a one-line script defines so that the real program's test pages run here unchanged.
// The certificate, when given, is trusted for the host (a local HTTPS test server), so
// that the page can come from the same server as the real program's.
// Exits with 1 on a wrong command line, with 2 when no display can be opened.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "bare_tls.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

struct Run {
  const char* url = nullptr;
  const char* certificate = nullptr;
  const char* host = nullptr;
  GtkApplication* application = nullptr;
  int status = 1;
};

// When the kernel started this process, in milliseconds on the clock that /proc uses
// (since boot); nothing readable gives -1.
double process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name (field 2) may contain spaces; fields are counted after its ')'.
  const auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  unsigned long long start_ticks = 0;
  // Fields 3..21 come before starttime (22).
  if (std::sscanf(text.c_str() + end_of_name + 1,
                  " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start_ticks) != 1) {
    return -1;
  }
  return static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void on_message(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->status == 0) return;
  const double start = process_start_ms();
  if (start < 0) {
    std::fprintf(stderr, "process start time unknown\n");
    run->status = 3;
  } else {
    std::printf("%.1f\n", now_ms() - start);
    std::fflush(stdout);
    run->status = 0;
  }
  g_application_quit(G_APPLICATION(run->application));
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* run = static_cast<Run*>(data);
  trust_test_certificate(run->certificate, run->host);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ipc", nullptr);
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(&on_message), run);
  WebKitUserScript* shim = webkit_user_script_new(
      "window.ipc = { postMessage: (text) => window.webkit.messageHandlers.ipc.postMessage(text) };",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, shim);
  webkit_user_script_unref(shim);

  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), run->url);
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
