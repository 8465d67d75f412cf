/*
 * Implements Platform on GTK and WebKit around one GtkApplication: the constructor connects the
 * application's startup, activate and open signals and the GTK theme settings to static
 * trampolines that call back into the instance, and run drives g_application_run until exit quits
 * it. Startup holds the application and installs any menu recorded earlier; the first activate or
 * open makes the platform ready, and later ones bring windows forward. Menu choices from the
 * application menu and from windows both pass through choose, and theme changes reach the windows
 * only when the effective theme differs from the last one reported.
 */
#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>

#include <thread>
#include <utility>

#include "platform/gtk/color_scheme.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_launcher.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_loop_tasks.h"
#include "platform/gtk/menu_bar.h"
#include "platform/gtk/screens.h"
#include "platform/gtk/web_engine.h"
#include "platform/gtk/xdg_folders.h"

namespace tarvelo::platform::gtk {

namespace {

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(const GtkPlatformOptions& options);
  ~GtkPlatform() override;

  void post(std::function<void()> task) override { tasks_.post(std::move(task)); }
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  int run(ApplicationObserver& observer) override;
  void exit(int status) override;
  void activate() override;
  void install_menu(const MenuBar& menu) override;
  void show_about(const AboutPanel& about) override;
  void set_application_icon(const Icon& icon) override;
  std::vector<Screen> screens() const override { return list_screens(gdk_display_get_default()); }
  std::optional<Point> cursor_position() const override {
    return pointer_position(gdk_display_get_default());
  }
  // The desktop's published preference, else what the GTK theme says.
  Theme theme() const override {
    return color_scheme_.preference().value_or(current_theme(gtk_settings_get_default()));
  }
  std::optional<std::string> standard_folder(StandardFolder folder, std::string_view identifier) const override {
    return xdg_standard_folder(folder, identifier);
  }
  std::unique_ptr<NativeWindow> create_window(const WindowOptions& options,
                                              WindowObserver& observer) override;
  std::unique_ptr<NativeWebView> create_webview(NativeWindow& window, const WebViewOptions& options,
                                                WebViewObserver& observer) override;
  Launcher& launcher() override { return process_launcher(); }

 private:
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, int count, const char* hint, gpointer self);
  static void on_theme_setting_changed(GtkSettings*, GParamSpec*, gpointer self);
  void refresh_theme();

  static gboolean on_termination_signal(gpointer self);
  void terminate();

  void become_ready();
  void choose(const MenuItem& item);
  GtkNativeWindow* active_window() const;

  int argc_;
  char** argv_;
  // Captured at construction, so whichever thread builds the platform counts as the main thread
  // for is_main_thread.
  std::thread::id main_thread_ = std::this_thread::get_id();
  GObjectRef<GtkApplication> application_;
  WindowRegistry windows_;
  WebEngine engine_;
  // Declared after the engine and the window registry so that it goes before them: a task
  // still queued when the loop has ended (closing the last window posts the release of its
  // web view) is dropped while what it releases can still be torn down properly.
  MainLoopTasks tasks_;
  // Built only once the application has started; until then install_menu parks the menu in
  // pending_menu_.
  std::optional<MenuBarInstaller> menu_installer_;
  std::optional<MenuBar> pending_menu_;
  GtkWidget* about_dialog_ = nullptr;
  GObjectRef<GdkTexture> icon_;
  ApplicationObserver* observer_ = nullptr;
  // started_ records that startup ran, so the hold taken there must be released; ready_ that
  // on_ready has been sent; running_ that g_application_run is in progress, the only time exit
  // quits the application.
  bool started_ = false;
  bool ready_ = false;
  bool running_ = false;
  // Set by the first termination request, so a repeated signal or a second Quit does not notify
  // the observer again.
  bool terminating_ = false;
  std::optional<int> exit_status_;
  // The theme last reported to the windows; refresh_theme compares against it so windows hear only
  // real changes.
  Theme last_theme_ = Theme::Light;
  // Declared last, so it is built after every member its callback touches and destroyed before
  // them; its callback may run once the portal answers, long after construction.
  DesktopColorScheme color_scheme_{[this] { refresh_theme(); }};
};

GtkPlatform::GtkPlatform(const GtkPlatformOptions& options)
    : argc_(options.argc),
      argv_(options.argv),
      application_(GObjectRef<GtkApplication>::adopt(
          gtk_application_new(options.application_id.c_str(), G_APPLICATION_HANDLES_OPEN))),
      engine_(options.trusted_certificate, options.data_folder_name) {
  GApplication* application = G_APPLICATION(application_.get());
  // A client of the desktop's session manager: when the user logs out, GTK answers that
  // the session may end and then ends the loop, and the program ends the way Quit does.
  g_object_set(application, "register-session", TRUE, nullptr);
  g_signal_connect(application, "startup", G_CALLBACK(&GtkPlatform::on_startup), this);
  g_signal_connect(application, "activate", G_CALLBACK(&GtkPlatform::on_activate), this);
  g_signal_connect(application, "open", G_CALLBACK(&GtkPlatform::on_open), this);
  GtkSettings* settings = gtk_settings_get_default();
  // Seeded before the portal has answered, so it holds the GTK theme's answer; if the portal later
  // reports a different preference, refresh_theme passes the change on.
  last_theme_ = theme();
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                   G_CALLBACK(&GtkPlatform::on_theme_setting_changed), this);
  g_signal_connect(settings, "notify::gtk-theme-name",
                   G_CALLBACK(&GtkPlatform::on_theme_setting_changed), this);
}

GtkPlatform::~GtkPlatform() {
  // The GTK settings object outlives this platform, so the handlers carrying this pointer must go
  // before the platform does.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  g_signal_handlers_disconnect_by_data(application_.get(), this);
  if (about_dialog_ != nullptr) gtk_window_destroy(GTK_WINDOW(about_dialog_));
  // Released in the body, before any member is destroyed.
  menu_installer_.reset();
}

int GtkPlatform::run(ApplicationObserver& observer) {
  // An exit requested before the loop ever ran ends it at once with that status.
  if (exit_status_) return *exit_status_;
  observer_ = &observer;
  running_ = true;
  // SIGTERM (the session or a service manager ending the program), SIGINT (Ctrl+C in a
  // terminal) and SIGHUP (the terminal closed) end the program the way Quit does. GLib
  // turns each into a callback on this loop, where ending it is safe.
  std::vector<guint> signal_sources;
  // These sources are removed after the loop returns, so no later signal calls into a platform
  // that is no longer running.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(signal, &GtkPlatform::on_termination_signal, this));
  }
  const int status = g_application_run(G_APPLICATION(application_.get()), argc_, argv_);
  for (guint source : signal_sources) g_source_remove(source);
  running_ = false;
  observer_ = nullptr;
  // Balances the hold taken in on_startup; when startup never ran there is nothing to release.
  if (started_) g_application_release(G_APPLICATION(application_.get()));
  // A status given to exit wins over the one g_application_run returns.
  return exit_status_.value_or(status);
}

void GtkPlatform::exit(int status) {
  // Only the first status counts: exit(3) followed by a termination signal, which calls exit(0),
  // still ends with 3.
  if (!exit_status_) exit_status_ = status;
  // Whatever GTK does to the windows while it shuts down is not the application's news.
  windows_.silence();
  if (running_) g_application_quit(G_APPLICATION(application_.get()));
}

gboolean GtkPlatform::on_termination_signal(gpointer self) {
  static_cast<GtkPlatform*>(self)->terminate();
  // The source stays installed; terminating_ makes repeated signals harmless, and run removes the
  // source.
  return G_SOURCE_CONTINUE;
}

void GtkPlatform::terminate() {
  if (terminating_) return;
  terminating_ = true;
  // The observer hears about termination only while run is in progress, before the loop is asked
  // to quit.
  if (observer_ != nullptr) observer_->on_will_terminate();
  exit(0);
}

void GtkPlatform::activate() {
  for (GtkNativeWindow* window : windows_.windows()) {
    if (window->is_visible()) window->present();
  }
}

void GtkPlatform::on_startup(GApplication* application, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  platform->started_ = true;
  // The application, not the count of open windows, decides when the loop ends.
  g_application_hold(application);
  // The menu installer needs the started application, so a menu given before startup waits in
  // pending_menu_ and is installed here.
  platform->menu_installer_.emplace(platform->application_.get(),
                                    [platform](const MenuItem& item) { platform->choose(item); });
  if (platform->pending_menu_) {
    platform->menu_installer_->install(*platform->pending_menu_);
    platform->pending_menu_.reset();
  }
}

void GtkPlatform::become_ready() {
  if (ready_) return;
  ready_ = true;
  if (observer_ != nullptr) observer_->on_ready();
}

void GtkPlatform::on_activate(GApplication*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  // The first activation only makes the platform ready and sends on_ready; it does not bring
  // windows forward.
  if (!platform->ready_) return platform->become_ready();
  // A launch while running: the counterpart of reopening from the Dock.
  bool has_visible_windows = false;
  for (GtkNativeWindow* window : platform->windows_.windows()) {
    has_visible_windows = has_visible_windows || window->is_visible();
  }
  // The observer decides whether to present the visible windows; it is told whether any window is
  // visible at all.
  if (platform->observer_ != nullptr && platform->observer_->on_reopen(has_visible_windows)) {
    platform->activate();
  }
}

void GtkPlatform::on_open(GApplication*, GFile** files, int count, const char*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  // A later launch with URLs (the browser handing back a sign-in) brings the program
  // forward, as a launch without URLs does.
  if (platform->ready_) platform->activate();
  // become_ready does nothing after the first time; on a first launch with URLs the observer gets
  // on_ready before on_opened_urls, and no activation.
  platform->become_ready();
  std::vector<std::string> urls;
  for (int index = 0; index < count; ++index) {
    // g_file_get_uri returns a newly allocated string, copied into urls and then freed.
    char* uri = g_file_get_uri(files[index]);
    urls.emplace_back(uri);
    g_free(uri);
  }
  if (platform->observer_ != nullptr) platform->observer_->on_opened_urls(urls);
}

void GtkPlatform::on_theme_setting_changed(GtkSettings*, GParamSpec*, gpointer self) {
  static_cast<GtkPlatform*>(self)->refresh_theme();
}

void GtkPlatform::refresh_theme() {
  const Theme now = theme();
  // Both the portal and the two GTK settings trigger this, often with no visible change; the
  // comparison keeps windows from hearing the same theme twice.
  if (now == last_theme_) return;
  last_theme_ = now;
  // Copied: an observer may close a window, which leaves the registry.
  const std::vector<GtkNativeWindow*> windows = windows_.windows();
  for (GtkNativeWindow* window : windows) window->report_theme(now);
}

void GtkPlatform::install_menu(const MenuBar& menu) {
  if (!menu_installer_) {
    pending_menu_ = menu;  // installed at startup, before the loop runs
    return;
  }
  menu_installer_->install(menu);
}

GtkNativeWindow* GtkPlatform::active_window() const {
  return windows_.find(gtk_application_get_active_window(application_.get()));
}

void GtkPlatform::choose(const MenuItem& item) {
  // Menu items act on the application's active window; a window not in the registry counts as
  // none, so editing and window commands then do nothing.
  GtkNativeWindow* window = active_window();
  WebKitWebView* view = window != nullptr ? window->web_view() : nullptr;
  const auto edit = [view](const char* command) {
    if (view != nullptr) webkit_web_view_execute_editing_command(view, command);
  };
  // Custom items carry only an id, which the observer interprets; predefined kinds are handled
  // here.
  if (item.type == MenuItem::Type::Custom) {
    if (observer_ != nullptr) observer_->on_menu_item(item.id);
    return;
  }
  switch (item.kind) {
    case PredefinedKind::Copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedKind::Cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedKind::Paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedKind::SelectAll: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedKind::Undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedKind::Redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedKind::Minimize:
      if (window != nullptr) window->minimize();
      return;
    case PredefinedKind::Maximize:
      if (window != nullptr) window->set_maximized(!window->is_maximized());
      return;
    case PredefinedKind::Fullscreen:
      if (window != nullptr) window->set_fullscreen(!window->is_fullscreen());
      return;
    case PredefinedKind::CloseWindow:
      if (window != nullptr) window->request_close();
      return;
    case PredefinedKind::Quit:
      // Quit takes the same route as a termination signal, so the observer hears on_will_terminate
      // and the status is 0 unless exit already set one.
      return terminate();
    case PredefinedKind::About:
      show_about(item.about.value_or(AboutPanel{}));
      return;
    case PredefinedKind::Separator:
    case PredefinedKind::Hide:  // not shown (see shows_kind)
    case PredefinedKind::HideOthers:
    case PredefinedKind::ShowAll:
    case PredefinedKind::BringAllToFront:
    case PredefinedKind::Services:
      return;
  }
}

void GtkPlatform::show_about(const AboutPanel& about) {
  // The dialog is created once and kept: hiding on close instead of destroying lets the next About
  // reuse it, and the destructor destroys it.
  if (about_dialog_ == nullptr) {
    about_dialog_ = gtk_about_dialog_new();
    gtk_window_set_hide_on_close(GTK_WINDOW(about_dialog_), TRUE);
  }
  auto* dialog = GTK_ABOUT_DIALOG(about_dialog_);
  const char* fallback_name = g_get_application_name();
  gtk_about_dialog_set_program_name(dialog, about.name ? about.name->c_str() : fallback_name);
  std::string version;
  // With a short version of 1.2 and a version of 1.2.45 this shows 1.2 (1.2.45); when the two are
  // equal, or only one is given, just that one is shown.
  if (about.short_version && about.version && *about.short_version != *about.version) {
    version = *about.short_version + " (" + *about.version + ")";
  } else if (about.version) {
    version = *about.version;
  } else if (about.short_version) {
    version = *about.short_version;
  }
  gtk_about_dialog_set_version(dialog, version.empty() ? nullptr : version.c_str());
  gtk_about_dialog_set_copyright(dialog, about.copyright ? about.copyright->c_str() : nullptr);
  // The dialog has one text under the name: the comments, else the credits.
  const auto& comments = about.comments ? about.comments : about.credits;
  gtk_about_dialog_set_comments(dialog, comments ? comments->c_str() : nullptr);
  std::vector<const char*> authors;
  for (const std::string& author : about.authors) authors.push_back(author.c_str());
  // GTK reads the authors as a null-terminated array; with no authors none is set.
  authors.push_back(nullptr);
  gtk_about_dialog_set_authors(dialog, about.authors.empty() ? nullptr : authors.data());
  gtk_about_dialog_set_license(dialog, about.license ? about.license->c_str() : nullptr);
  gtk_about_dialog_set_website(dialog, about.website ? about.website->c_str() : nullptr);
  gtk_about_dialog_set_website_label(dialog, about.website_label ? about.website_label->c_str() : nullptr);
  // The panel's own icon comes first, then the application icon set through set_application_icon.
  GObjectRef<GdkTexture> logo = about.icon ? texture_of(*about.icon) : GObjectRef<GdkTexture>{};
  if (logo) {
    gtk_about_dialog_set_logo(dialog, GDK_PAINTABLE(logo.get()));
  } else if (icon_) {
    gtk_about_dialog_set_logo(dialog, GDK_PAINTABLE(icon_.get()));
  }
  // Kept above the active window when there is one.
  if (GtkNativeWindow* window = active_window()) {
    gtk_window_set_transient_for(GTK_WINDOW(about_dialog_), window->native());
  }
  gtk_window_present(GTK_WINDOW(about_dialog_));
}

void GtkPlatform::set_application_icon(const Icon& icon) {
  // An icon that cannot be turned into a texture leaves the previous one in place.
  if (auto texture = texture_of(icon)) icon_ = std::move(texture);
}

std::unique_ptr<NativeWindow> GtkPlatform::create_window(const WindowOptions& options,
                                                         WindowObserver& observer) {
  auto window = std::make_unique<GtkNativeWindow>(application_.get(), windows_, options, observer);
  // Windows created after set_application_icon take the icon here.
  if (icon_) window->set_icon(icon_.get());
  // Menu items activated from a window go through the same choose as those from the application
  // menu.
  window->set_menu_activation([this](const MenuItem& item) { choose(item); });
  return window;
}

std::unique_ptr<NativeWebView> GtkPlatform::create_webview(NativeWindow& window,
                                                           const WebViewOptions& options,
                                                           WebViewObserver& observer) {
  // Every window this backend hands out is one of its own.
  auto& native = static_cast<GtkNativeWindow&>(window);
  // The web view is tied to the shared web engine and the window registry as well as to its
  // window.
  return std::make_unique<GtkNativeWebView>(native, windows_, engine_, options, observer);
}

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(const GtkPlatformOptions& options) {
  // Returns null, building nothing, when the application id is invalid for GApplication or GTK
  // cannot initialise, for example without a display.
  if (!g_application_id_is_valid(options.application_id.c_str())) return nullptr;
  if (!gtk_init_check()) return nullptr;
  return std::make_unique<GtkPlatform>(options);
}

}  // namespace tarvelo::platform::gtk
