// The lexical path algorithms: the documented cases, the places where a literal reading
// would turn a relative path into the root, and idempotence of normalize over every short
// path made of the characters that matter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/paths/paths.h"

namespace tarvelo::paths {
namespace {

TEST(Paths, Normalize) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/./b/../c/", "a/c/"},
      {".", "."},
      {"..", ".."},
      {"../x", "x"},  // leading ".." are lost
      {"../../x/y", "x/y"},
      {"/..", "/"},
      {"/a/../..", "/"},
      {"//a//b", "/a/b"},
      {"", ""},
      {"a/..", ""},
      {"a\\/b", "a\\b"},  // no "/" after a name that ends with "\"
      {"a\\", "a\\/"},    // a path ending in "\" gets one "/"
      {"a\\/.", "a\\/"},  // and so does a result ending in "\"
      // A literal reading would give "//" and "/" here: the root doubled, and an empty
      // relative path turned into the root.
      {"/", "/"},
      {"a/../", ""},
      {"./", ""},
      {"../", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize(input), expected) << input;
}

TEST(Paths, NormalizeIsIdempotent) {
  // Every path of up to six characters from this alphabet.
  const std::string alphabet = "a./\\";
  std::vector<std::string> inputs = {""};
  for (std::size_t length = 1, from = 0; length <= 6; ++length) {
    std::size_t to = inputs.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : alphabet) inputs.push_back(inputs[i] + c);
    }
    from = to;
  }
  for (const std::string& input : inputs) {
    std::string once = normalize(input);
    ASSERT_EQ(normalize(once), once) << "input " << input;
    // Never a relative path made absolute.
    if (!is_absolute(input)) {
      ASSERT_FALSE(is_absolute(once)) << "input " << input;
    }
  }
}

TEST(Paths, Join) {
  using Texts = std::vector<std::string>;
  const std::pair<Texts, std::string> cases[] = {
      {{"a", "b/", "../c"}, "a/c"},
      {{}, "."},
      {{"a", ".."}, "."},
      {{"/a", "/b"}, "/a/b"},  // a later absolute element does not start over
      {{"a\\", "b"}, "a\\b"},
      // Empty elements add nothing; read literally, each would be a lone "/" and make
      // the result absolute.
      {{"", "a"}, "a"},
      {{"a", ""}, "a"},
      {{""}, "."},
  };
  for (const auto& [elements, expected] : cases) {
    EXPECT_EQ(join(elements), expected) << ::testing::PrintToString(elements);
  }
}

TEST(Paths, ResolveAndAppend) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(resolve("/home/u", Texts{"/tmp", "x", "../y"}), "/tmp/y");
  EXPECT_EQ(resolve("/home/u", Texts{}), "/home/u");
  EXPECT_EQ(resolve("/home/u", Texts{"../../../x", "./y/"}), "/x/y");
  EXPECT_EQ(resolve("/", Texts{"a", ""}), "/a");
  EXPECT_EQ(append("/base", "x/y"), "/base/x/y");
  EXPECT_EQ(append("/base/", "x"), "/base/x");
  EXPECT_EQ(append("/base", "/etc"), "/etc");
  EXPECT_EQ(append("/base", ""), "/base");
}

TEST(Paths, NamesAndTheirFailures) {
  struct Case {
    std::string path;
    std::expected<std::string, std::string> dir, ext, base;
  };
  const auto fails = [](std::string_view text) { return std::unexpected(std::string(text)); };
  const Case cases[] = {
      {"/a/b.txt", "/a", "txt", "b.txt"},
      {"/a/.profile", "/a", fails(kNoExtension), ".profile"},
      {"a/b.tar.gz", "a", "gz", "b.tar.gz"},
      {"a/b.", "a", "", "b."},
      {"a/b/", "a", fails(kNoExtension), "b"},
      {"a/b/.", "a", fails(kNoExtension), "b"},
      {"a/..", "a", fails(kNoExtension), fails(kNoBasename)},
      {"a", "", fails(kNoExtension), "a"},
      {"/a", "/", fails(kNoExtension), "a"},
      {"/", fails(kNoParent), fails(kNoExtension), fails(kNoBasename)},
      {"", fails(kNoParent), fails(kNoExtension), fails(kNoBasename)},
      {".", fails(kNoParent), fails(kNoExtension), fails(kNoBasename)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(extname(c.path), c.ext) << c.path;
    EXPECT_EQ(basename(c.path, std::nullopt), c.base) << c.path;
  }
  EXPECT_EQ(basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(basename("/a/b.txt", ".md"), "b.txt");
  EXPECT_EQ(basename("/a/b.txt", ""), "b.txt");
  EXPECT_TRUE(is_absolute("/a"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute(""));
}

TEST(Paths, ConfineKeepsEverythingBelowTheFolder) {
  EXPECT_EQ(confine("../x"), "_up_/x");
  EXPECT_EQ(confine("/etc/passwd"), "_root_/etc/passwd");
  EXPECT_EQ(confine("a/./b/../../.."), "a/b/_up_/_up_/_up_");
  EXPECT_EQ(confine("./"), "");
  EXPECT_EQ(append("/res", confine("/../x")), "/res/_root_/_up_/x");
}

TEST(Paths, CurrentFolderThatNoLongerExists) {
  auto start = current_folder();
  ASSERT_TRUE(start.has_value()) << start.error();
  std::string doomed = std::filesystem::temp_directory_path() / ("paths-test-" + std::to_string(getpid()));
  ASSERT_EQ(mkdir(doomed.c_str(), 0700), 0);
  ASSERT_EQ(chdir(doomed.c_str()), 0);
  EXPECT_EQ(current_folder(), doomed);
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  auto gone = current_folder();
  ASSERT_EQ(chdir(start->c_str()), 0);
  EXPECT_EQ(gone, std::unexpected(std::string("No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace tarvelo::paths
