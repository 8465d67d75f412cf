#pragma once
// A command table whose handlers use the services the component receives when it
// initialises. The table exists from construction (so it can be listed and checked); the
// handlers read the services through a ServicesSlot, filled by initialize(). Main thread,
// except the slot, which any thread may read once the component is initialised.

#include <cassert>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_family.h"
#include "shell/services.h"

namespace tarvelo::shell {

class ServicesSlot {
 public:
  ComponentServices& get() const {
    assert(services_ != nullptr && "used before initialisation");
    return *services_;
  }

 private:
  friend class ServicedFamily;
  ComponentServices* services_ = nullptr;
};

class ServicedFamily final : public CommandFamily {
 public:
  ServicedFamily(std::string name, std::shared_ptr<ServicesSlot> slot, std::vector<bridge::Command> commands)
      : CommandFamily(std::move(name), std::move(commands)), slot_(std::move(slot)) {}

  std::expected<void, std::string> initialize(ComponentServices& services, const boost::json::value*) override {
    slot_->services_ = &services;
    return {};
  }

 private:
  std::shared_ptr<ServicesSlot> slot_;
};

}  // namespace tarvelo::shell
