/*
 * Declares the web view that sits in a window's content area. The constructor builds a user
 * content manager holding the ipc scripts, then a WebKitWebView with its settings and schemes, and
 * connects its signals to the static callbacks below; each callback gets this object back as
 * `self`. The destructor undoes those connections and takes the view out of the content area, so
 * it must run while the window, registry and engine it refers to still exist. The drag callbacks
 * share dragging_, drag_entered_ and drag_position_.
 */
#pragma once
// A WebKitWebView filling a window's content area, with the "ipc" message bridge, the
// custom schemes and the navigation, window, download and drag policies of the program.
// Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/web_engine.h"
#include "platform/platform.h"

namespace tarvelo::platform::gtk {

class GtkNativeWebView final : public NativeWebView {
 public:
  GtkNativeWebView(GtkNativeWindow& window, WindowRegistry& windows, WebEngine& engine,
                   const WebViewOptions& options, WebViewObserver& observer);
  ~GtkNativeWebView() override;
  GtkNativeWebView(const GtkNativeWebView&) = delete;
  GtkNativeWebView& operator=(const GtkNativeWebView&) = delete;

  void load_url(const std::string& url) override;
  void reload() override;
  std::string url() const override;
  Rect bounds() const override;
  void evaluate_script(const std::string& script) override;

 private:
  static void on_ipc_message(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static GdkDragAction on_drag_enter(GtkDropTarget*, double x, double y, gpointer self);
  static GdkDragAction on_drag_motion(GtkDropTarget*, double x, double y, gpointer self);
  static void on_drag_value(GObject*, GParamSpec*, gpointer self);
  static gboolean on_drag_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer self);
  static void on_drag_leave(GtkDropTarget*, gpointer self);
  static gboolean on_surface_event(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);

  void install_drop_target();
  void report_drag(DragPhase phase, std::vector<std::string> paths);
  void end_drag();

  WindowRegistry& windows_;
  WebEngine& engine_;
  WebViewObserver& observer_;
  // Copied into a local before it is called, so the handler can replace or clear this member while
  // it runs.
  MessageHandler on_message_;
  GObjectRef<GtkWidget> content_area_;
  GObjectRef<WebKitUserContentManager> user_content_;
  GObjectRef<WebKitNetworkSession> session_;
  GObjectRef<WebKitWebView> view_;
  GtkDropTarget* drop_target_ = nullptr;  // owned by the content area
  guint surface_event_signal_ = 0;
  // Emission hook on the surface "event" signal, installed only with drag and drop; zero means
  // none, and the destructor removes it when set.
  gulong surface_event_hook_ = 0;
  // Set to false first thing in the destructor; idle callbacks hold a weak_ptr to it and do
  // nothing once the flag is false or gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // The drag in progress: Enter is reported once its file list has arrived.
  bool dragging_ = false;
  // True once Enter has gone to the observer; Over and Leave are reported only while it is set.
  bool drag_entered_ = false;
  Point drag_position_;
};

}  // namespace tarvelo::platform::gtk
