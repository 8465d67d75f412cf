#pragma once
// The compiled-in context, built once for the tests of this folder.

#include <gtest/gtest.h>

#include "context/app_context.h"

namespace tarvelo::context {

inline const AppContext& built_context() {
  static const AppContext built = [] {
    auto result = build_context();
    EXPECT_TRUE(result.has_value()) << result.error();
    return std::move(*result);
  }();
  return built;
}

}  // namespace tarvelo::context
