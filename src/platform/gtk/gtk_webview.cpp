#include "platform/gtk/gtk_webview.h"

#include <sys/random.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/embedded_scripts.h"

namespace tarvelo::platform::gtk {

namespace {

// The script world that holds the native "ipc" handler. Pages run in the default world
// and cannot reach into this one.
constexpr const char* bridge_world = "tarvelo-bridge";
constexpr const char* message_handler_name = "ipc";

void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// A name for the event that carries messages from the page's world to the bridge's: 16
// random bytes as hex, made for each web view, written into both scripts.
std::string random_event_name() {
  std::array<unsigned char, 16> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    // Without entropy the name is only as good as a counter; it still keeps ordinary
    // pages apart from the bridge, and nothing else in the process would work either.
    static unsigned counter = 0;
    bytes[0] = static_cast<unsigned char>(++counter);
  }
  std::string name = "__tarvelo_ipc_";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char byte : bytes) {
    name += kHex[byte >> 4];
    name += kHex[byte & 0xF];
  }
  return name;
}

std::string with_event_name(std::string_view script, const std::string& event_name) {
  static constexpr std::string_view kPlaceholder = "__EVENT_NAME__";
  std::string out(script);
  const auto at = out.find(kPlaceholder);
  if (at != std::string::npos) out.replace(at, kPlaceholder.size(), "'" + event_name + "'");
  return out;
}

// The string at `index` of a JavaScript array, as bytes (a C string would end at U+0000).
std::optional<std::string> string_at(JSCValue* array, guint index) {
  JSCValue* item = jsc_value_object_get_property_at_index(array, index);
  std::optional<std::string> out;
  if (item != nullptr && jsc_value_is_string(item)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(item);
    gsize length = 0;
    const auto* data = static_cast<const char*>(bytes != nullptr ? g_bytes_get_data(bytes, &length) : nullptr);
    out = data != nullptr ? std::string(data, length) : std::string();
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
  if (item != nullptr) g_object_unref(item);
  return out;
}

std::vector<std::string> local_paths(const GValue* value) {
  std::vector<std::string> paths;
  if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* files = static_cast<GdkFileList*>(g_value_get_boxed(value));
  if (files == nullptr) return paths;
  GSList* list = gdk_file_list_get_files(files);
  for (GSList* item = list; item != nullptr; item = item->next) {
    if (char* path = g_file_get_path(G_FILE(item->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free(list);
  return paths;
}

}  // namespace

GtkNativeWebView::GtkNativeWebView(GtkNativeWindow& window, WindowRegistry& windows,
                                   WebEngine& engine, const WebViewOptions& options,
                                   WebViewObserver& observer)
    : windows_(windows),
      engine_(engine),
      observer_(observer),
      on_message_(options.ipc_message_handler),
      content_area_(GObjectRef<GtkWidget>::retain(window.content_area())),
      user_content_(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      session_(engine.session(options.incognito)) {
  WebKitUserContentManager* manager = user_content_.get();
  webkit_user_content_manager_register_script_message_handler(manager, message_handler_name,
                                                              bridge_world);
  g_signal_connect(manager, "script-message-received::ipc",
                   G_CALLBACK(&GtkNativeWebView::on_ipc_message), this);
  // window.ipc must exist before the application's own scripts run.
  const std::string event_name = random_event_name();
  add_script(manager, with_event_name(ipc_page_script, event_name), nullptr);
  add_script(manager, with_event_name(ipc_forwarder_script, event_name), bridge_world);
  for (const std::string& script : options.user_scripts) add_script(manager, script, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // Page scripts only: the backend's own scripts and evaluate_script() keep working.
  webkit_settings_set_enable_javascript_markup(settings, options.javascript_enabled);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());

  view_ = GObjectRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "network-session",
                   session_.get(), "user-content-manager", manager, "settings", settings, nullptr)));
  g_object_unref(settings);
  WebKitWebView* view = view_.get();
  engine_.schemes().attach(view, options.schemes);

  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkNativeWebView::on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(&GtkNativeWebView::on_create), this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(&GtkNativeWebView::on_process_terminated), this);

  GtkWidget* widget = GTK_WIDGET(view);
  if (!options.label.empty()) gtk_widget_set_name(widget, options.label.c_str());
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_box_append(GTK_BOX(content_area_.get()), widget);
  window.set_web_view(view);
  gtk_widget_grab_focus(widget);
  if (options.drag_drop_enabled) install_drop_target();
}

GtkNativeWebView::~GtkNativeWebView() {
  *alive_ = false;
  if (surface_event_hook_ != 0) g_signal_remove_emission_hook(surface_event_signal_, surface_event_hook_);
  WebKitWebView* view = view_.get();
  engine_.schemes().detach(view);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(user_content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(user_content_.get(),
                                                                message_handler_name, bridge_world);
  if (drop_target_ != nullptr) {
    g_signal_handlers_disconnect_by_data(drop_target_, this);
    gtk_widget_remove_controller(content_area_.get(), GTK_EVENT_CONTROLLER(drop_target_));
  }
  for (GtkNativeWindow* window : windows_.windows()) {
    if (window->content_area() == content_area_.get()) window->set_web_view(nullptr);
  }
  if (gtk_widget_get_parent(GTK_WIDGET(view)) == content_area_.get()) {
    gtk_box_remove(GTK_BOX(content_area_.get()), GTK_WIDGET(view));
  }
}

void GtkNativeWebView::load_url(const std::string& url) {
  webkit_web_view_load_uri(view_.get(), url.c_str());
}

void GtkNativeWebView::reload() { webkit_web_view_reload(view_.get()); }

std::string GtkNativeWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri != nullptr ? uri : "";
}

Rect GtkNativeWebView::bounds() const {
  GtkWidget* widget = GTK_WIDGET(view_.get());
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
  if (!gtk_widget_compute_point(widget, content_area_.get(), &zero, &origin)) origin = zero;
  return Rect{{origin.x, origin.y},
              {static_cast<double>(gtk_widget_get_width(widget)),
               static_cast<double>(gtk_widget_get_height(widget))}};
}

void GtkNativeWebView::evaluate_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkNativeWebView::on_ipc_message(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  // The forwarder sends [text, URL of the posting document]; only the top-level document
  // can post (see ipc_forwarder.js), and only that world's script can send.
  if (!jsc_value_is_array(value) || !web_view->on_message_) return;
  const std::optional<std::string> text = string_at(value, 0);
  const std::optional<std::string> document_url = string_at(value, 1);
  if (!text || !document_url) return;
  const MessageHandler handler = web_view->on_message_;
  handler(*text, *document_url);
}

gboolean GtkNativeWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (web_view->observer_.on_navigation(uri != nullptr ? uri : "")) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No second window ever opens (target=_blank, window.open).
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What the engine cannot show would otherwise become a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

GtkWidget* GtkNativeWebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open() returns null
}

void GtkNativeWebView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                             gpointer self) {
  static_cast<GtkNativeWebView*>(self)->observer_.on_content_process_terminated();
}

void GtkNativeWebView::install_drop_target() {
  drop_target_ = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // The file list is fetched as soon as the drag enters, so Enter can carry the paths.
  gtk_drop_target_set_preload(drop_target_, TRUE);
  // Capture phase: the content area sees the drag before the web view inside it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop_target_), GTK_PHASE_CAPTURE);
  g_signal_connect(drop_target_, "enter", G_CALLBACK(&GtkNativeWebView::on_drag_enter), this);
  g_signal_connect(drop_target_, "motion", G_CALLBACK(&GtkNativeWebView::on_drag_motion), this);
  g_signal_connect(drop_target_, "notify::value", G_CALLBACK(&GtkNativeWebView::on_drag_value), this);
  g_signal_connect(drop_target_, "drop", G_CALLBACK(&GtkNativeWebView::on_drag_drop), this);
  g_signal_connect(drop_target_, "leave", G_CALLBACK(&GtkNativeWebView::on_drag_leave), this);
  gtk_widget_add_controller(content_area_.get(), GTK_EVENT_CONTROLLER(drop_target_));

  // By the time the drop target hears of a drag, GTK has already worked out that the
  // pointer is over the web view and told the engine, so the page would see a
  // dragenter/dragleave pair. Watching the window's surface events ahead of GTK lets
  // the web view step aside before GTK picks the widget under the pointer.
  surface_event_signal_ = g_signal_lookup("event", GDK_TYPE_SURFACE);
  surface_event_hook_ = g_signal_add_emission_hook(surface_event_signal_, 0,
                                                   &GtkNativeWebView::on_surface_event, this, nullptr);
}

namespace {

bool offers_files(GdkDrop* drop) {
  if (drop == nullptr) return false;
  GdkContentFormats* types =
      gdk_content_formats_union_deserialize_gtypes(gdk_content_formats_ref(gdk_drop_get_formats(drop)));
  const bool files = gdk_content_formats_contain_gtype(types, GDK_TYPE_FILE_LIST);
  gdk_content_formats_unref(types);
  return files;
}

}  // namespace

gboolean GtkNativeWebView::on_surface_event(GSignalInvocationHint*, guint count, const GValue* values,
                                            gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  if (count < 2) return TRUE;
  auto* surface = static_cast<GdkSurface*>(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
  GtkNative* native = gtk_widget_get_native(web_view->content_area_.get());
  if (event == nullptr || native == nullptr || gtk_native_get_surface(native) != surface) return TRUE;

  GtkWidget* view = GTK_WIDGET(web_view->view_.get());
  switch (gdk_event_get_event_type(event)) {
    case GDK_DRAG_ENTER:
      if (offers_files(gdk_dnd_event_get_drop(event))) gtk_widget_set_can_target(view, FALSE);
      break;
    case GDK_DRAG_LEAVE:
    case GDK_DROP_START: {
      // Once GTK has dealt with the event, whether or not the drop target saw the drag
      // (it may have stayed over the menu bar).
      struct Pending {
        std::weak_ptr<bool> alive;
        GtkNativeWebView* web_view;
      };
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            const auto* pending = static_cast<Pending*>(data);
            const auto alive = pending->alive.lock();
            if (alive && *alive && !pending->web_view->dragging_) {
              gtk_widget_set_can_target(GTK_WIDGET(pending->web_view->view_.get()), TRUE);
            }
            return G_SOURCE_REMOVE;
          },
          new Pending{web_view->alive_, web_view}, [](gpointer data) { delete static_cast<Pending*>(data); });
      break;
    }
    default:
      break;
  }
  return TRUE;  // stay installed
}

void GtkNativeWebView::report_drag(DragPhase phase, std::vector<std::string> paths) {
  observer_.on_file_drag(DragEvent{.phase = phase, .paths = std::move(paths), .position = drag_position_});
}

void GtkNativeWebView::end_drag() {
  dragging_ = false;
  drag_entered_ = false;
  gtk_widget_set_can_target(GTK_WIDGET(view_.get()), TRUE);
}

GdkDragAction GtkNativeWebView::on_drag_enter(GtkDropTarget* target, double x, double y, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  // While the web view cannot be targeted the engine never hears of the drag, so the
  // page sees no HTML drag events for it.
  gtk_widget_set_can_target(GTK_WIDGET(web_view->view_.get()), FALSE);
  web_view->dragging_ = true;
  web_view->drag_entered_ = false;
  web_view->drag_position_ = Point{x, y};
  if (const GValue* value = gtk_drop_target_get_value(target)) {
    web_view->drag_entered_ = true;
    web_view->report_drag(DragPhase::Enter, local_paths(value));
  }
  return GDK_ACTION_COPY;
}

void GtkNativeWebView::on_drag_value(GObject* target, GParamSpec*, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  const GValue* value = gtk_drop_target_get_value(GTK_DROP_TARGET(target));
  if (!web_view->dragging_ || web_view->drag_entered_ || value == nullptr) return;
  web_view->drag_entered_ = true;
  web_view->report_drag(DragPhase::Enter, local_paths(value));
}

GdkDragAction GtkNativeWebView::on_drag_motion(GtkDropTarget*, double x, double y, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  web_view->drag_position_ = Point{x, y};
  if (web_view->drag_entered_) web_view->report_drag(DragPhase::Over, {});
  return GDK_ACTION_COPY;
}

gboolean GtkNativeWebView::on_drag_drop(GtkDropTarget*, const GValue* value, double x, double y,
                                        gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  web_view->drag_position_ = Point{x, y};
  std::vector<std::string> paths = local_paths(value);
  if (!web_view->drag_entered_) web_view->report_drag(DragPhase::Enter, paths);
  web_view->report_drag(DragPhase::Drop, std::move(paths));
  // GTK follows a drop with "leave"; the drag is over, so that one is not reported.
  web_view->end_drag();
  return TRUE;
}

void GtkNativeWebView::on_drag_leave(GtkDropTarget*, gpointer self) {
  auto* web_view = static_cast<GtkNativeWebView*>(self);
  if (!web_view->dragging_) return;
  if (web_view->drag_entered_) web_view->report_drag(DragPhase::Leave, {});
  web_view->end_drag();
}

}  // namespace tarvelo::platform::gtk
