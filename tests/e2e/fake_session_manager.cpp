// A desktop session manager for the end-to-end tests, on the test's own session bus: it
// takes the well-known name of the GNOME session manager, lets applications register as
// clients, and ends the session when the harness writes "end" on its standard input: it
// asks every client whether the session may end (QueryEndSession), then ends it
// (EndSession), as a desktop does when the user logs out. It prints one line per thing it
// sees, for the harness to wait on: "ready", "registered <app id>", "answered <ok>".

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Introspection data for the manager object. Only RegisterClient does real work; Inhibit returns a
// fixed cookie, IsInhibited returns false, and every other method returns an empty reply.
constexpr const char* kManagerXml = R"(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="is_inhibited" direction="out"/>
    </method>
  </interface>
</node>)";

// Interface of each registered client object; this program only emits QueryEndSession and
// EndSession, and only handles EndSessionResponse among its methods.
constexpr const char* kClientXml = R"(
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
    <signal name="EndSession"><arg type="u" name="flags"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>)";

// State shared with every callback through the user-data pointer. The parsed node infos stay alive
// for the registered objects, and clients holds object paths in registration order.
struct Manager {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* manager_info = nullptr;
  GDBusNodeInfo* client_info = nullptr;
  std::vector<std::string> clients;
  GMainLoop* loop = nullptr;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushing after each line lets a harness reading through a pipe see it at once rather than when
  // the buffer fills.
  std::fflush(stdout);
}

void emit_to_clients(Manager& manager, const char* signal, GVariant* parameters) {
  // Sinking takes ownership of the floating variant so that the same parameters can be passed to
  // several emissions; with no clients it is simply freed.
  g_variant_ref_sink(parameters);
  for (const std::string& client : manager.clients) {
    // A null destination broadcasts the signal from that client's object path; the flush after the
    // loop makes the signals leave before the next step runs.
    g_dbus_connection_emit_signal(manager.bus, nullptr, client.c_str(), "org.gnome.SessionManager.ClientPrivate",
                                  signal, parameters, nullptr);
  }
  g_variant_unref(parameters);
  g_dbus_connection_flush_sync(manager.bus, nullptr, nullptr);
}

void on_client_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // Prints the client's answer and ignores the reason; every client method, including unknown
  // ones, gets an empty reply.
  if (g_strcmp0(method, "EndSessionResponse") == 0) {
    gboolean ok = FALSE;
    const char* reason = nullptr;
    g_variant_get(parameters, "(b&s)", &ok, &reason);
    say(std::string("answered ") + (ok ? "ok" : "no"));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_manager_call(GDBusConnection* bus, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& manager = *static_cast<Manager*>(data);
  if (g_strcmp0(method, "RegisterClient") == 0) {
    const char* app_id = nullptr;
    const char* startup_id = nullptr;
    g_variant_get(parameters, "(&s&s)", &app_id, &startup_id);
    // The number is the count of clients plus one: the first client gets Client1, the second
    // Client2. Registering again gives a new path rather than reusing one.
    std::string path = "/org/gnome/SessionManager/Client" + std::to_string(manager.clients.size() + 1);
    // Static because registration keeps a pointer to the vtable; client objects are registered
    // without user data, since on_client_call needs none.
    static const GDBusInterfaceVTable client_vtable{&on_client_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, path.c_str(), manager.client_info->interfaces[0], &client_vtable,
                                      nullptr, nullptr, nullptr);
    manager.clients.push_back(path);
    // The object path is replied first, then "registered" is printed, so the harness sees the line
    // only after the client has been answered.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    say(std::string("registered ") + app_id);
  } else if (g_strcmp0(method, "Inhibit") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  } else if (g_strcmp0(method, "IsInhibited") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& manager = *static_cast<Manager*>(data);
  char* line = nullptr;
  // End of input or a read error, including the HUP when the harness closes the pipe, stops the
  // loop and so ends the program.
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(manager.loop);
    return G_SOURCE_REMOVE;
  }
  // Any line starting with "end" sends both signals back to back without waiting for answers; the
  // answers arrive later through on_client_call.
  if (g_str_has_prefix(line, "end")) {
    emit_to_clients(manager, "QueryEndSession", g_variant_new("(u)", 0u));
    emit_to_clients(manager, "EndSession", g_variant_new("(u)", 0u));
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  Manager manager;
  GError* error = nullptr;
  // The test's session bus; without one there is nothing to serve, so the program exits with
  // status 1.
  manager.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (manager.bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  manager.manager_info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
  manager.client_info = g_dbus_node_info_new_for_xml(kClientXml, nullptr);
  // Static for the same reason as the client vtable; here the manager is passed as user data so
  // that calls can reach the client list.
  static const GDBusInterfaceVTable manager_vtable{&on_manager_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(manager.bus, "/org/gnome/SessionManager", manager.manager_info->interfaces[0],
                                    &manager_vtable, &manager, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      manager.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.gnome.SessionManager", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (reply != nullptr) g_variant_get(reply, "(u)", &result);
  // If another process already holds the name, the program exits before printing "ready", so a
  // harness waiting for that line notices the failure.
  if (reply == nullptr || result != 1 /* primary owner */) {
    std::fprintf(stderr, "could not take the session manager's name\n");
    return 1;
  }
  g_variant_unref(reply);

  manager.loop = g_main_loop_new(nullptr, FALSE);
  // Watches descriptor 0; G_IO_HUP is included so that a closed input also wakes on_input.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &on_input, &manager);
  // Printed only once the name is held and the manager object is registered, so a client can
  // register as soon as it sees this line.
  say("ready");
  g_main_loop_run(manager.loop);
  return 0;
}
