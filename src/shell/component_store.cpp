/*
 * Keeps the components in a locked list and hands them run events, commands, navigation checks and
 * page-script requests. Each request walks a pointer snapshot taken under the lock, so component
 * code runs unlocked. A Running guard counts how deeply component code is nested on the main
 * thread. deliver only queues an event while that count is above zero; the outermost guard to end
 * drains the queue, so events raised inside a handler wait until it returns.
 */
#include "shell/component_store.h"

#include <algorithm>

namespace tarvelo::shell {

ComponentStore::Running::Running(ComponentStore& store) : store_(store) {
  store_.main_thread_.assert_current();
  ++store_.running_;
}

ComponentStore::Running::~Running() {
  // Only the guard that brings the count back to zero delivers; inner guards just decrement.
  if (--store_.running_ == 0) store_.deliver_pending();
}

void ComponentStore::add(std::unique_ptr<Component> component) {
  std::lock_guard lock(mutex_);
  components_.push_back(std::move(component));
}

std::vector<Component*> ComponentStore::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<Component*> out;
  out.reserve(components_.size());
  for (const auto& component : components_) out.push_back(component.get());
  return out;
}

std::expected<void, std::string> ComponentStore::initialize_all(ComponentServices& services,
                                                                const context::ConfigRecord& config) {
  // Held across every initialisation, so events raised during start-up wait and are delivered when
  // this guard ends, including on the early failure return.
  Running running(*this);
  for (Component* component : snapshot()) {
    auto result = component->initialize(services, config.plugin_settings(component->name()));
    if (!result) {
      return std::unexpected("failed to initialize plugin `" + std::string(component->name()) + "`: " + result.error());
    }
  }
  return {};
}

std::vector<std::string> ComponentStore::names() const {
  std::vector<std::string> names;
  for (Component* component : snapshot()) names.emplace_back(component->name());
  return names;
}

void ComponentStore::deliver(RunEvent event, std::function<void(RunEvent&)> then) {
  main_thread_.assert_current();
  pending_.push_back({std::move(event), std::move(then)});
  // Called from inside a handler, running_ is at least 1, so the event just waits in pending_ for
  // the outermost guard.
  if (running_ == 0) deliver_pending();
}

void ComponentStore::deliver_pending() {
  // One loop delivers everything; events raised by the components or by the
  // application's part join the queue behind the one being delivered.
  if (delivering_) return;
  delivering_ = true;
  while (!pending_.empty()) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    {
      // Raised without a Running guard so that deliver calls from on_run_event only queue and
      // cannot start a nested drain; `then` runs after the count drops again.
      ++running_;
      for (Component* component : snapshot()) component->on_run_event(next.event);
      --running_;
    }
    if (next.then) next.then(next.event);
  }
  delivering_ = false;
}

std::optional<bool> ComponentStore::handle_command(std::string_view plugin, bridge::Invocation& call) {
  Component* owner = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const auto& component) { return component->name() == plugin; });
    // Nothing means no component has that name, which is kept apart from false (named, but the
    // command is unknown).
    if (it == components_.end()) return std::nullopt;
    owner = it->get();
  }
  Running running(*this);
  return owner->handle_command(call);
}

bool ComponentStore::allow_navigation(std::string_view url) {
  Running running(*this);
  for (Component* component : snapshot()) {
    // Stops at the first refusal; later components are not asked.
    if (!component->allow_navigation(url)) return false;
  }
  return true;
}

std::vector<bridge::NamedScript> ComponentStore::page_scripts() const {
  std::vector<bridge::NamedScript> out;
  for (Component* component : snapshot()) {
    if (auto script = component->page_script()) out.emplace_back(component->name(), std::move(*script));
  }
  return out;
}

}  // namespace tarvelo::shell
