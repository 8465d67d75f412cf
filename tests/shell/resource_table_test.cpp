// The resource tables: ids drawn again on collision, lookups by type through the web view,
// window and application tables in that order, close actions, and the tables' ends.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <deque>
#include <set>
#include <thread>

#include "shell/resources/image.h"
#include "shell/resources/resource_table.h"

namespace tarvelo::shell {
namespace {


// Stands in for a menu item: another type of resource, with a close action to watch.
class Item final : public Resource {
 public:
  // Item keeps a reference to the caller's log, so the log must outlive every Item; on_close
  // appends "closed " plus the name, which lets a test read which resources were closed and in
  // what order.
  explicit Item(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void on_close() override { log_.push_back("closed " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Hands out the given ids in order.
IdSource ids(std::deque<ResourceId> sequence) {
  // The deque sits behind a shared_ptr, so every copy of the returned callable draws from the same
  // sequence instead of replaying it from the start.
  auto shared = std::make_shared<std::deque<ResourceId>>(std::move(sequence));
  return [shared]() -> std::expected<ResourceId, std::string> {
    // Once the sequence is used up, every further draw fails with "out of ids", and the first test
    // expects add to return exactly that error.
    if (shared->empty()) return std::unexpected(std::string("out of ids"));
    ResourceId id = shared->front();
    shared->pop_front();
    return id;
  };
}

// Both labels are "main", matching the window the tests open with open_window("main", {"main"}).
const bridge::WebViewLabels kMain{"main", "main"};

// The pixel data is empty and the height is 1, so images differ only by width, and reading width()
// back shows which image a lookup found.
std::shared_ptr<Image> image(std::uint32_t width) { return std::make_shared<Image>(std::vector<std::uint8_t>{}, width, 1); }

TEST(ResourceTable, ATakenIdIsDrawnAgain) {
  // The draws are 5, 5, 5, 9. The first add takes 5. The second add finds 5 taken twice and keeps
  // drawing until it gets 9. The third add finds the sequence empty and gets the source's error.
  ResourceTable table(ids({5, 5, 5, 9}));
  EXPECT_EQ(table.add(image(1)), 5u);
  EXPECT_EQ(table.add(image(2)), 9u);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.add(image(3)), std::unexpected(std::string("out of ids")));
}

TEST(ResourceTable, RandomIdsComeFromTheEntropySource) {
  // With no id source given, the table draws its own ids. Because a taken id is drawn again, 64
  // successful adds must give 64 distinct ids.
  ResourceTable table;
  std::set<ResourceId> seen;
  for (int i = 0; i < 64; ++i) {
    auto id = table.add(image(1));
    ASSERT_TRUE(id.has_value()) << id.error();
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(ResourceTables, LookupsFindTheirTypeOnlyAndCloseGoesWebViewWindowApplication) {
  std::vector<std::string> log;
  // The same id in all three tables: closing takes it from the web view's first.
  ResourceTables tables(ids({7, 7, 7, 8}));
  // Web view and window scopes accept resources only after their window is opened; the next test
  // shows adds failing with "webview not found" and "window not found" before that.
  tables.open_window("main", {"main"});
  ASSERT_EQ(tables.add(kMain, ResourceScope::Application, std::make_shared<Item>(log, "app")), 7u);
  ASSERT_EQ(tables.add(kMain, ResourceScope::Window, std::make_shared<Item>(log, "window")), 7u);
  ASSERT_EQ(tables.add(kMain, ResourceScope::WebView, std::make_shared<Item>(log, "webview")), 7u);
  ASSERT_EQ(tables.add(kMain, ResourceScope::WebView, image(3)), 8u);

  ASSERT_TRUE(tables.get<Image>(kMain, 8).has_value());
  EXPECT_EQ(tables.get<Image>(kMain, 8).value()->width(), 3u);
  // An item is no image, and an image no item.
  EXPECT_EQ(tables.get<Image>(kMain, 7), std::unexpected(std::string("The resource id 7 is invalid.")));
  EXPECT_EQ(tables.get<Item>(kMain, 8), std::unexpected(std::string("The resource id 8 is invalid.")));
  // The largest 32-bit id is never drawn here, and it gets the same message as a wrong type, so
  // the caller cannot tell the two cases apart.
  EXPECT_EQ(tables.get<Image>(kMain, 4294967295u),
            std::unexpected(std::string("The resource id 4294967295 is invalid.")));

  // Each close removes one entry, looking in the web view's table, then the window's, then the
  // application's. Three closes of 7 therefore empty all three tables in the order the log shows.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tables.close(kMain, 7).has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"closed webview", "closed window", "closed app"}));
  // A fourth close finds 7 in none of the tables.
  EXPECT_EQ(tables.close(kMain, 7), std::unexpected(std::string("The resource id 7 is invalid.")));
  // Another web view reaches only the application's table.
  EXPECT_EQ(tables.get<Image>({"other", "other"}, 8), std::unexpected(std::string("The resource id 8 is invalid.")));
}

TEST(ResourceTables, TablesEndWithTheirWindowAndEverythingIsClosedAtExit) {
  std::vector<std::string> log;
  ResourceTables tables(ids({1, 2, 3}));
  EXPECT_EQ(tables.add(kMain, ResourceScope::WebView, image(1)), std::unexpected(std::string("webview not found")));
  EXPECT_EQ(tables.add(kMain, ResourceScope::Window, image(1)), std::unexpected(std::string("window not found")));
  tables.open_window("main", {"main"});
  ASSERT_TRUE(tables.add(kMain, ResourceScope::WebView, std::make_shared<Item>(log, "page")).has_value());
  ASSERT_TRUE(tables.add(kMain, ResourceScope::Application, std::make_shared<Item>(log, "app")).has_value());
  // Dropping the window closes only its own resources. The application's item stays open, so the
  // log holds only "closed page".
  tables.drop_window("main");
  EXPECT_EQ(log, (std::vector<std::string>{"closed page"}));
  // A new window of the same label starts empty.
  tables.open_window("main", {"main"});
  // The reopened window's tables start empty, so nothing the old window held resolves through
  // them.
  EXPECT_EQ(tables.get<Item>(kMain, 1), std::unexpected(std::string("The resource id 1 is invalid.")));
  ASSERT_TRUE(tables.add(kMain, ResourceScope::Window, std::make_shared<Item>(log, "window")).has_value());
  // clear closes what remains in the window's table before the application's table, which gives
  // "closed window" and then "closed app".
  tables.clear();
  EXPECT_EQ(log, (std::vector<std::string>{"closed page", "closed window", "closed app"}));
  // After clear, nothing remains for kMain in any table.
  EXPECT_EQ(tables.close(kMain, 2), std::unexpected(std::string("The resource id 2 is invalid.")));
}

// A close action may use the tables itself (a menu closing its items): no lock is held.
TEST(ResourceTables, CloseActionsRunWithoutLocksAndWorkersShareTheTables) {
  ResourceTables tables;
  tables.open_window("main", {"main"});
  class Parent final : public Resource {
   public:
    Parent(ResourceTables& t, ResourceId child) : tables_(t), child_(child) {}
    // on_close reenters the same tables to close the child; closed_child records whether that
    // nested close succeeded.
    void on_close() override { closed_child = tables_.close(kMain, child_).has_value(); }
    bool closed_child = false;

   private:
    ResourceTables& tables_;
    ResourceId child_;
  };
  auto child = tables.add(kMain, ResourceScope::WebView, image(1));
  // The test keeps its own pointer to parent, so closed_child can still be read after the tables
  // have let the parent go.
  auto parent = std::make_shared<Parent>(tables, *child);
  auto parent_id = tables.add(kMain, ResourceScope::WebView, parent);
  ASSERT_TRUE(tables.close(kMain, *parent_id).has_value());
  EXPECT_TRUE(parent->closed_child);

  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  // Four threads each add, look up and close 200 images of their own at the same time. Any step
  // that fails counts as a failure, and the test expects none.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto id = tables.add(kMain, ResourceScope::WebView, image(static_cast<std::uint32_t>(i)));
        // The checks short-circuit, so a failed add skips the lookup and the close and counts as
        // one failure.
        if (!id || !tables.get<Image>(kMain, *id) || !tables.close(kMain, *id)) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ImageArgument, EveryFormAndItsRefusal) {
  // The only id, 42, goes to the image of width 9, so the argument "42" must resolve to that
  // image.
  ResourceTables tables(ids({42}));
  tables.open_window("main", {"main"});
  ASSERT_EQ(tables.add(kMain, ResourceScope::WebView, image(9)), 42u);
  // from first reads the JSON with ImageArgument's reader and prefixes a reader failure with
  // "reader: ". It then builds the image against the tables and returns its width, or the build
  // error without a prefix, so each expected text shows which stage refused.
  auto from = [&](std::string_view text) -> std::expected<std::uint32_t, std::string> {
    auto argument = tarvelo::json::Reader<ImageArgument>::read(boost::json::parse(text));
    if (!argument) return std::unexpected("reader: " + argument.error());
    auto made = image_from_argument(*argument, tables, kMain);
    if (!made) return std::unexpected(made.error());
    return (*made)->width();
  };
  const std::string no_variant = "reader: data did not match any variant of untagged enum JsImage";
  EXPECT_EQ(from("42"), 9u);
  // An RGBA object builds a new image from its own width; the unknown "extra" member is ignored.
  EXPECT_EQ(from(R"({"rgba": [1, 2, 3, 4], "width": 1, "height": 1, "extra": true})"), 1u);
  // 7 is read as an id, but no resource holds it, so the build step refuses it.
  EXPECT_EQ(from("7"), std::unexpected(std::string("The resource id 7 is invalid.")));
  // A string and an array of bytes pass the reader but are refused when the image is built, and
  // each message names the form that was found.
  EXPECT_EQ(from(R"("/tmp/icon.png")"), std::unexpected(std::string("expected RGBA image data, found a file path")));
  EXPECT_EQ(from("[137, 80, 78, 71]"), std::unexpected(std::string("expected RGBA image data, found raw bytes")));
  // None of these match any form: numbers that are negative, fractional or wider than 32 bits,
  // booleans, null, arrays holding values above 255 or non-numbers, an object without width and
  // height, a channel value of 300, and a negative width.
  for (const char* other : {"-1", "1.5", "4294967296", "true", "null", "[256]", "[\"a\"]", R"({"rgba": [1]})",
                            R"({"rgba": [300], "width": 1, "height": 1})", R"({"rgba": [], "width": -1, "height": 1})"}) {
    EXPECT_EQ(from(other), std::unexpected(no_variant)) << other;
  }
}

}  // namespace
}  // namespace tarvelo::shell
