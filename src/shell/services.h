#pragma once
// What a component is given to do its work: narrow services, not the application. Each
// service says which thread may use it.

#include "context/app_context.h"
#include "events/event_bus.h"
#include "platform/platform.h"
#include "shell/main_thread.h"
#include "shell/menu/menu_store.h"
#include "shell/resources/resource_table.h"
#include "shell/window_store.h"

namespace tarvelo::shell {

struct ComponentServices {
  const context::AppContext& context;  // any thread (read-only)
  MainThread& main_thread;             // any thread
  WindowStore& windows;                // main thread
  const platform::Display& display;    // main thread
  events::EventBus& events;            // any thread
  ResourceTables& resources;           // any thread
  const platform::StandardFolders& folders;  // any thread
  platform::Launcher& launcher;        // any thread; waits belong on worker threads
  MenuStore& menus;                    // main thread
};

}  // namespace tarvelo::shell
