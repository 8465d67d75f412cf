/*
 * Computes paths as text: split turns a path into a root flag and name views, and
 * normalize_lexically rebuilds them. normalize, join and resolve all end in normalize_lexically,
 * while dirname, extname, basename and confine read split's components directly. Only the last
 * three functions ask the system, through getcwd, readlink on /proc/self/exe, realpath and stat.
 */
#include "support/paths/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cerrno>
#include <cstring>

namespace tarvelo::paths {
namespace {

bool ends_with_separator(std::string_view text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

}  // namespace

Components split(std::string_view path) {
  Components out;
  out.root = is_absolute(path);
  std::size_t start = 0;
  // The bound is inclusive so that the text after the last "/" is read too; start then reaches
  // size + 1. For example, "/a//./b" yields the root and the names "a" and "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") out.names.push_back(name);
    start = end + 1;
  }
  return out;
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize_lexically(std::string_view path) {
  Components components = split(path);
  std::string result = components.root ? "/" : "";
  // Where each appended name begins, separator included, so ".." can take it away again.
  std::vector<std::size_t> starts;
  for (std::string_view name : components.names) {
    // A ".." with nothing to remove is dropped, even right after the root: "/../a" gives "/a" and
    // "../a" gives "a".
    if (name == "..") {
      if (!starts.empty()) {
        result.resize(starts.back());
        starts.pop_back();
      }
      continue;
    }
    // The start is recorded before any "/" is added, so ".." removes the separator too. "a/b/../c"
    // goes "a", "a/b", back to "a", then "a/c".
    starts.push_back(result.size());
    if (!result.empty() && !ends_with_separator(result)) result += '/';
    result.append(name);
  }
  return result;
}

std::string normalize(std::string_view path) {
  std::string result = normalize_lexically(path);
  if (result.empty()) {
    // Only exactly "." and ".." come back unchanged; "./." or "../.." still give "".
    if (path == ".." || path == ".") return std::string(path);
    // "a/../" has no components left: it is the empty relative path, not the root.
    return result;
  }
  // One "/" for a path that ended with a separator, unless the result already has it (the
  // root alone): "/" stays "/". A result ending in "\" gets it too, whatever ended the
  // input ("a\/." for one), or normalising it again would add it then.
  if ((ends_with_separator(path) || result.back() == '\\') && result.back() != '/') result += '/';
  return result;
}

std::string join(std::span<const std::string> paths) {
  std::string joined;
  for (const std::string& element : paths) {
    // An empty element would otherwise add a lone "/" and make the whole path absolute.
    if (element.empty()) continue;
    // For example, {"a", "", "../b"} builds "a/../b/", which normalises to "b".
    joined += element;
    if (!ends_with_separator(element)) joined += '/';
  }
  std::string result = normalize_lexically(joined);
  return result.empty() ? "." : result;
}

std::string append(std::string_view base, std::string_view path) {
  if (is_absolute(path) || base.empty()) return std::string(path);
  if (path.empty()) return std::string(base);
  std::string out(base);
  // Only "/" spares the added separator here; a base ending in "\" still gets one.
  if (out.back() != '/') out += '/';
  out.append(path);
  return out;
}

std::string resolve(std::string_view current, std::span<const std::string> paths) {
  std::string whole(current);
  // An absolute element discards everything before it: "/w" with {"a", "/x", "b"} gives "/x/b".
  for (const std::string& element : paths) whole = append(whole, element);
  return normalize_lexically(whole);
}

std::expected<std::string, std::string> dirname(std::string_view path) {
  Components components = split(path);
  if (components.names.empty()) return std::unexpected(std::string(kNoParent));
  // A single name such as "a" gives "" rather than failing, and "/a" gives "/".
  std::string out = components.root ? "/" : "";
  // Names other than the last are kept as they are, ".." included: "a/../b" gives "a/..".
  for (std::size_t i = 0; i + 1 < components.names.size(); ++i) {
    if (i > 0) out += '/';
    out.append(components.names[i]);
  }
  return out;
}

std::expected<std::string, std::string> extname(std::string_view path) {
  Components components = split(path);
  if (components.names.empty() || components.names.back() == "..") {
    return std::unexpected(std::string(kNoExtension));
  }
  std::string_view name = components.names.back();
  std::size_t dot = name.rfind('.');
  // A dot at index 0, as in ".profile", is no extension. "a.tar.gz" gives "gz", and "a." gives "".
  if (dot == std::string_view::npos || dot == 0) return std::unexpected(std::string(kNoExtension));
  return std::string(name.substr(dot + 1));
}

std::expected<std::string, std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  Components components = split(path);
  if (components.names.empty() || components.names.back() == "..") {
    return std::unexpected(std::string(kNoBasename));
  }
  std::string_view name = components.names.back();
  if (ext && name.ends_with(*ext)) name.remove_suffix(ext->size());
  return std::string(name);
}

std::string confine(std::string_view path) {
  Components components = split(path);
  // For example, "/../a/./b" becomes "_root_/_up_/a/b".
  std::string out = components.root ? "_root_" : "";
  for (std::string_view name : components.names) {
    if (!out.empty()) out += '/';
    out.append(name == ".." ? "_up_" : name);
  }
  return out;
}

std::expected<std::string, std::string> current_folder() {
  std::string buffer(256, '\0');
  while (true) {
    // getcwd fails with ERANGE while the buffer is too short, so the size doubles until the path
    // fits; strlen then trims the zero bytes left over.
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    int error = errno;
    if (error != ERANGE) {
      return std::unexpected(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> executable_path() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink writes no terminating zero and truncates silently, so a result that fills the buffer
  // is treated as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  if (!is_absolute(buffer)) return std::nullopt;
  return buffer;
}

std::optional<std::string> canonical_folder(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  // With a null buffer, realpath returns memory from malloc, which is why it is copied and then
  // freed with std::free.
  std::string out(resolved);
  std::free(resolved);
  struct stat info {};
  // realpath also succeeds for files; stat keeps folders only.
  if (stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return out;
}

}  // namespace tarvelo::paths
