/*
 * Implements the "menu" command family, through which pages build menu items, check, icon and
 * predefined items, submenus and menus as MenuNode objects kept in the calling web view's resource
 * table. Page JSON is read in two stages: the read_* functions turn it into ItemOptions and
 * ItemSpec trees, then Builder turns those into nodes. Builder looks up references [rid, kind] in
 * the table and checks each child for menus used as items, cycles and nesting depth before
 * attaching it. Commands on an existing object go through on_item or on_kind, which look the node
 * up and check its kind before the handler runs. Each edit is then reported through
 * `services.menus.changed`.
 */
#include "shell/commands/menu_commands.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <variant>

#include "bridge/channel.h"
#include "shell/commands/serviced_family.h"
#include "shell/menu/accelerator.h"
#include "shell/menu/default_menu.h"
#include "shell/menu/menu_node.h"
#include "shell/menu/menu_store.h"
#include "shell/resources/image.h"

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
using platform::PredefinedKind;
namespace json = boost::json;

// Sent by on_item when the node exists with the kind the page named, but the command does not
// accept that kind.
constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";
constexpr std::string_view kNotAChild = "menu error: This menu item is not a child of this `Menu` or `Submenu`";
constexpr std::string_view kItemInItself = "menu error: A menu cannot be an item of itself or of its own items";
constexpr std::string_view kMenuAsItem = "menu error: A `Menu` cannot be an item of a `Menu` or `Submenu`";
// Menus nest far less than this in practice; the limit keeps a page from building a chain
// deep enough to exhaust the stack when the menu is shown.
constexpr std::size_t kMaxNesting = 32;
// The number in this text must follow kMaxNesting if that limit changes.
constexpr std::string_view kTooDeep = "menu error: Menus cannot be nested more than 32 levels deep";

CommandResult failure(std::string_view text) { return std::unexpected(json::value(text)); }

// kKindNames and kKinds are parallel arrays: read_kind returns `kKinds[i]` for the name at
// `kKindNames[i]`, so the two must be reordered together.
constexpr std::array<std::string_view, 6> kKindNames = {"Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon"};
constexpr std::array<ItemKind, 6> kKinds = {ItemKind::Menu,    ItemKind::MenuItem, ItemKind::Predefined,
                                             ItemKind::Submenu, ItemKind::Check,    ItemKind::Icon};

// read_predefined casts the index into PredefinedKind, so this order must match the enum. For
// example, "Copy" at index 1 becomes the kind whose value is 1.
constexpr std::array<std::string_view, 18> kPredefinedNames = {
    "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo", "Minimize", "Maximize", "Fullscreen",
    "Hide", "HideOthers", "ShowAll", "CloseWindow", "Quit", "About", "Services", "BringAllToFront"};

// The standard images of the system that items may name.
constexpr std::array<std::string_view, 56> kNativeIcons = {
    "Add", "Advanced", "Bluetooth", "Bookmarks", "Caution", "ColorPanel", "ColumnView", "Computer",
    "EnterFullScreen", "Everyone", "ExitFullScreen", "FlowView", "Folder", "FolderBurnable", "FolderSmart",
    "FollowLinkFreestanding", "FontPanel", "GoLeft", "GoRight", "Home", "IChatTheater", "IconView", "Info",
    "InvalidDataFreestanding", "LeftFacingTriangle", "ListView", "LockLocked", "LockUnlocked", "MenuMixedState",
    "MenuOnState", "MobileMe", "MultipleDocuments", "Network", "Path", "PreferencesGeneral", "QuickLook",
    "RefreshFreestanding", "Refresh", "Remove", "RevealFreestanding", "RightFacingTriangle", "Share", "Slideshow",
    "SmartBadge", "StatusAvailable", "StatusNone", "StatusPartiallyAvailable", "StatusUnavailable",
    "StopProgressFreestanding", "StopProgress", "TrashEmpty", "TrashFull", "User", "UserAccounts", "UserGroup",
    "UserGuest"};

// --- what pages send -----------------------------------------------------------------------

// An object already in the table: [rid, kind].
struct ItemReference {
  // Builder::lookup needs both members to match: the node must exist under `rid` and have exactly
  // this kind.
  ResourceId rid = 0;
  ItemKind kind = ItemKind::MenuItem;
};

// Every member is optional. read_about reads them from camelCase keys, such as "shortVersion" for
// `short_version`.
struct AboutRecord {
  std::optional<std::string> name, version, short_version, comments, copyright, license, website, website_label,
      credits;
  std::optional<std::vector<std::string>> authors;
  // about_panel leaves this picture out, without failing, when it cannot be turned into an image.
  std::optional<ImageArgument> icon;
};

struct PredefinedChoice {
  PredefinedKind kind = PredefinedKind::Separator;
  // Set only for the About item, and only when its record is not null.
  std::optional<AboutRecord> about;
};

// A point in a window: {"Logical": {x, y}} or {"Physical": {x, y}}.
struct TaggedPosition {
  // When true, popup divides the coordinates by the window's scale factor; logical coordinates are
  // passed on unchanged.
  bool physical = false;
  double x = 0;
  double y = 0;
};

// Accepts an object with exactly one key. {"Physical": {"x": 10, "y": 20}} gives physical = true,
// x = 10, y = 20, while an object that carries both tags fails the size check.
std::expected<TaggedPosition, std::string> read_position(const json::value& value) {
  static constexpr std::array<std::string_view, 2> kTags = {"Physical", "Logical"};
  if (!value.is_object() || value.get_object().size() != 1) {
    return std::unexpected(tarvelo::json::invalid_type(value, "a position tagged Physical or Logical"));
  }
  const auto& [tag, inner] = *value.get_object().begin();
  if (tag != "Physical" && tag != "Logical") return std::unexpected(tarvelo::json::unknown_variant(tag, kTags));
  if (!inner.is_object()) return std::unexpected(tarvelo::json::invalid_type(inner, "a position {x, y}"));
  tarvelo::json::ObjectReader reader(inner.get_object(), {});
  TaggedPosition position{.physical = tag == "Physical"};
  // Both coordinates are required, and the reader's error for the first one missing is returned.
  if (auto error = reader.required("x", position.x)) return std::unexpected(*error);
  if (auto error = reader.required("y", position.y)) return std::unexpected(*error);
  return position;
}

// A native image's name, or an image argument.
using IconChoice = std::variant<std::string, ImageArgument>;

// Declared ahead so that ItemSpec can hold nested children's options through a shared_ptr while
// ItemOptions is still incomplete.
struct ItemOptions;
// An element of `items`: a reference or the options of a new item.
using ItemSpec = std::variant<ItemReference, std::shared_ptr<const ItemOptions>>;

struct ItemOptions {
  // For "new" the kind comes from the command's own argument.
  ItemKind kind = ItemKind::MenuItem;  // children: inferred from their members
  std::optional<std::string> id;
  std::optional<std::string> text;
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<std::string> accelerator;
  // Filled only for Predefined items.
  std::optional<PredefinedChoice> item;
  std::optional<IconChoice> icon;
  // Filled only for container kinds, and only when "items" is present and not null.
  std::vector<ItemSpec> items;
  // Read only for kinds that `is_custom` accepts. For "new", the separate handler argument is used
  // only when the options carry none.
  std::optional<bridge::Channel> handler;
};

// A linear search over kKindNames. An unknown name gives an error that lists every accepted name.
std::expected<ItemKind, std::string> read_kind(const json::value& value) {
  if (!value.is_string()) return std::unexpected(tarvelo::json::invalid_type(value, "a menu item kind"));
  const std::string_view name = value.get_string();
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return kKinds[i];
  }
  return std::unexpected(tarvelo::json::unknown_variant(name, kKindNames));
}

std::expected<ItemReference, std::string> read_reference(const json::value& value) {
  if (!value.is_array()) return std::unexpected(tarvelo::json::invalid_type(value, "an item reference [rid, kind]"));
  const json::array& pair = value.get_array();
  // The array must hold exactly two elements: the id, then the kind's name.
  if (pair.size() != 2) return std::unexpected(tarvelo::json::invalid_length(pair.size(), "an item reference [rid, kind]"));
  auto rid = tarvelo::json::read<ResourceId>(pair[0]);
  if (!rid) return std::unexpected(rid.error());
  auto kind = read_kind(pair[1]);
  if (!kind) return std::unexpected(kind.error());
  return ItemReference{*rid, *kind};
}

std::expected<AboutRecord, std::string> read_about(const json::value& value) {
  if (!value.is_object()) return std::unexpected(tarvelo::json::invalid_type(value, "an about-panel record"));
  tarvelo::json::ObjectReader reader(value.get_object(), {});
  AboutRecord about;
  std::optional<std::string> error;
  for (auto [key, field] : {std::pair{"name", &about.name}, {"version", &about.version},
                            {"shortVersion", &about.short_version}, {"comments", &about.comments},
                            {"copyright", &about.copyright}, {"license", &about.license},
                            {"website", &about.website}, {"websiteLabel", &about.website_label},
                            {"credits", &about.credits}}) {
    // Once an error is set, the remaining keys are not read, so the first bad field is the one
    // reported.
    if (!error) error = reader.optional(key, *field);
  }
  if (!error) error = reader.optional("authors", about.authors);
  if (!error) error = reader.optional("icon", about.icon);
  if (error) return std::unexpected(*error);
  return about;
}

std::expected<PredefinedChoice, std::string> read_predefined(const json::value& value) {
  if (value.is_string()) {
    const std::string_view name = value.get_string();
    for (std::size_t i = 0; i < kPredefinedNames.size(); ++i) {
      // The index becomes the PredefinedKind value. A plain "About" string gives the About item
      // without a record.
      if (kPredefinedNames[i] == name) return PredefinedChoice{static_cast<PredefinedKind>(i), std::nullopt};
    }
    return std::unexpected(tarvelo::json::unknown_variant(name, kPredefinedNames));
  }
  // The About item with its record: {"About": record or null}.
  if (value.is_object() && value.get_object().size() == 1 && value.get_object().contains("About")) {
    const json::value& record = value.get_object().at("About");
    if (record.is_null()) return PredefinedChoice{PredefinedKind::About, std::nullopt};
    auto about = read_about(record);
    if (!about) return std::unexpected(about.error());
    return PredefinedChoice{PredefinedKind::About, std::move(*about)};
  }
  return std::unexpected(tarvelo::json::invalid_type(value, "a predefined menu item"));
}

std::expected<IconChoice, std::string> read_icon(const json::value& value) {
  // A string counts as a native icon only when it is one of kNativeIcons. Any other string or
  // value is handed to the ImageArgument reader, and that reader's error is what the page sees.
  if (value.is_string() && std::ranges::find(kNativeIcons, std::string_view(value.get_string())) != kNativeIcons.end()) {
    return IconChoice{std::string(value.get_string())};
  }
  auto image = tarvelo::json::read<ImageArgument>(value);
  if (!image) return std::unexpected(image.error());
  return IconChoice{std::move(*image)};
}

// Declared ahead because read_options and read_items call each other for nested items.
std::expected<std::vector<ItemSpec>, std::string> read_items(const Invocation& call, const json::value& value);

// An object child's kind, from what it carries.
ItemKind infer_kind(const json::object& object) {
  // The first matching key wins. {"items": [], "checked": true} is read as a Submenu, and {"icon":
  // …, "checked": false} as a Check.
  if (object.contains("item")) return ItemKind::Predefined;
  if (object.contains("items")) return ItemKind::Submenu;
  if (object.contains("checked")) return ItemKind::Check;
  if (object.contains("icon")) return ItemKind::Icon;
  // An object that carries none of these keys is a plain MenuItem.
  return ItemKind::MenuItem;
}

// The options of an item of `kind`. Only the members the kind uses are read; a child
// (`in_items`) of a kind with a text must have one.
std::expected<ItemOptions, std::string> read_options(const Invocation& call, const json::value& value, ItemKind kind,
                                                     bool in_items) {
  if (!value.is_object()) return std::unexpected(tarvelo::json::invalid_type(value, "menu item options"));
  const json::object& object = value.get_object();
  tarvelo::json::ObjectReader reader(object, {});
  ItemOptions options;
  options.kind = kind;
  // Of the six named kinds, every one except Menu carries a text.
  const bool has_text = kind == ItemKind::MenuItem || kind == ItemKind::Check || kind == ItemKind::Icon ||
                        kind == ItemKind::Submenu || kind == ItemKind::Predefined;
  // Predefined items take a text but not an enabled flag.
  const bool has_enabled = has_text && kind != ItemKind::Predefined;
  std::optional<std::string> error;
  // A Predefined item never reads "id", because create takes its id from predefined_item.
  if (kind != ItemKind::Predefined) error = reader.optional("id", options.id);
  if (!error && has_text) {
    // Text is required only for a non-predefined child. At top level it is optional, and create
    // turns a missing text into "".
    error = in_items && kind != ItemKind::Predefined ? reader.required("text", options.text)
                                                     : reader.optional("text", options.text);
  }
  if (!error && has_enabled) error = reader.optional("enabled", options.enabled);
  if (!error && kind == ItemKind::Check) error = reader.optional("checked", options.checked);
  if (!error && is_custom(kind)) error = reader.optional("accelerator", options.accelerator);
  // The scalar members are all checked before any nested item, icon or handler is read.
  if (error) return std::unexpected(*error);

  if (kind == ItemKind::Predefined) {
    const json::value* item = object.if_contains("item");
    // A child reaches this branch only when it has "item", so a missing "item" can only come from
    // "new" with the Predefined kind.
    if (item == nullptr) return std::unexpected(tarvelo::json::missing_field("item"));
    auto choice = read_predefined(*item);
    if (!choice) return std::unexpected(choice.error());
    options.item = std::move(*choice);
  }
  if (kind == ItemKind::Icon || kind == ItemKind::Submenu) {
    // An icon that is null counts as absent.
    if (const json::value* icon = object.if_contains("icon"); icon != nullptr && !icon->is_null()) {
      auto choice = read_icon(*icon);
      if (!choice) return std::unexpected(choice.error());
      options.icon = std::move(*choice);
    }
  }
  if (is_container(kind)) {
    if (const json::value* items = object.if_contains("items"); items != nullptr && !items->is_null()) {
      // Each child's kind is inferred and read through read_options again. The depth of the result
      // is checked later, in Builder::check_child.
      auto children = read_items(call, *items);
      if (!children) return std::unexpected(children.error());
      options.items = std::move(*children);
    }
  }
  if (is_custom(kind)) {
    if (const json::value* handler = object.if_contains("handler"); handler != nullptr && !handler->is_null()) {
      // Read through the bridge's argument reader, which is given the invocation, rather than
      // through the plain JSON reader.
      auto channel = bridge::ArgReader<bridge::Channel>::read(call, *handler);
      if (!channel) return std::unexpected(channel.error());
      options.handler = std::move(*channel);
    }
  }
  return options;
}

// Objects become new items and anything else must be a reference. For example, [{"text": "Open"},
// [7, "Check"]] gives a new MenuItem's options followed by a reference to rid 7 as a Check.
std::expected<std::vector<ItemSpec>, std::string> read_items(const Invocation& call, const json::value& value) {
  if (!value.is_array()) return std::unexpected(tarvelo::json::invalid_type(value, "a sequence of menu items"));
  std::vector<ItemSpec> specs;
  for (const json::value& element : value.get_array()) {
    if (element.is_object()) {
      auto options = read_options(call, element, infer_kind(element.get_object()), /*in_items=*/true);
      if (!options) return std::unexpected(options.error());
      specs.emplace_back(std::make_shared<const ItemOptions>(std::move(*options)));
    } else {
      auto reference = read_reference(element);
      if (!reference) return std::unexpected(reference.error());
      specs.emplace_back(*reference);
    }
  }
  return specs;
}

}  // namespace
}  // namespace tarvelo::shell

namespace tarvelo::json {
// These specialisations let command argument lists name ItemKind, TaggedPosition and ItemReference
// directly.
template <>
struct Reader<shell::ItemKind> {
  static std::expected<shell::ItemKind, Error> read(const boost::json::value& value) { return shell::read_kind(value); }
};
template <>
struct Reader<shell::TaggedPosition> {
  static std::expected<shell::TaggedPosition, Error> read(const boost::json::value& value) {
    return shell::read_position(value);
  }
};
template <>
struct Reader<shell::ItemReference> {
  static std::expected<shell::ItemReference, Error> read(const boost::json::value& value) {
    return shell::read_reference(value);
  }
};
}  // namespace tarvelo::json

namespace tarvelo::bridge {
// Item lists need the invocation to read handler channels, so they are decoded through the
// bridge's ArgReader instead of the JSON Reader.
template <>
struct ArgReader<std::vector<shell::ItemSpec>> {
  static std::expected<std::vector<shell::ItemSpec>, std::string> read(const Invocation& call,
                                                                       const boost::json::value& value) {
    return shell::read_items(call, value);
  }
};
}  // namespace tarvelo::bridge

namespace tarvelo::shell {
namespace {

// --- building nodes --------------------------------------------------------------------

using NodeResult = std::expected<std::shared_ptr<MenuNode>, std::string>;

// Builder holds references to the services and the invocation only, so it must not outlive the
// command call that made it.
class Builder {
 public:
  Builder(const ComponentServices& services, const Invocation& call) : services_(services), call_(call) {}

  const Invocation& call() const { return call_; }
  const bridge::WebViewLabels& caller() const { return call_.webview(); }
  std::string invalid_args(std::string_view key, std::string_view text) const { return call_.invalid_args(key, text); }

  // The node `rid` names, when it is of `kind`.
  NodeResult lookup(ResourceId rid, ItemKind kind) const {
    auto node = services_.resources.get<MenuNode>(call_.webview(), rid);
    if (!node) return std::unexpected(node.error());
    // A node of another kind is reported as an invalid resource id, the same error an unknown id
    // gives.
    if ((*node)->kind != kind) return std::unexpected(invalid_resource_id(rid));
    return std::move(*node);
  }

  // A new node from its options; nothing is changed when it fails.
  NodeResult create(const ItemOptions& options) const {
    if (options.kind == ItemKind::Predefined) {
      // `options.item` is present here because read_options fails a Predefined item that has no
      // "item".
      const PredefinedChoice& choice = *options.item;
      // Only the text and the About record from the options override what predefined_item builds.
      auto node = predefined_item(services_.context, choice.kind, services_.menus.ids());
      if (options.text) node->text = *options.text;
      if (choice.about) node->about = about_panel(*choice.about);
      return node;
    }
    // Without an "id", the menu store's id source supplies the next one.
    auto node = std::make_shared<MenuNode>(options.kind, options.id ? *options.id : services_.menus.ids().next());
    // Defaults: an empty text, enabled, and not checked.
    node->text = options.text.value_or("");
    node->enabled = options.enabled.value_or(true);
    node->checked = options.checked.value_or(false);
    if (options.accelerator) {
      auto accelerator = parse_accelerator(*options.accelerator);
      if (!accelerator) return std::unexpected("menu error: " + accelerator.error());
      node->accelerator = std::move(*accelerator);
    }
    if (options.icon) {
      auto icon = item_icon(*options.icon);
      if (!icon) return std::unexpected(icon.error());
      node->icon = std::move(*icon);
    }
    if (is_container(options.kind)) {
      // Children are either looked up or created recursively. The first child that check_child
      // refuses fails the whole creation, and no child is attached.
      auto children = children_of(options.items);
      if (!children) return std::unexpected(children.error());
      for (const auto& child : *children) {
        if (auto refused = check_child(*node, *child)) return std::unexpected(std::string(*refused));
      }
      node->children = std::move(*children);
    }
    node->handler = options.handler;
    return node;
  }

  // The nodes `specs` stand for, in order.
  std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> children_of(const std::vector<ItemSpec>& specs) const {
    std::vector<std::shared_ptr<MenuNode>> children;
    for (const ItemSpec& spec : specs) {
      NodeResult child = std::holds_alternative<ItemReference>(spec)
                             ? lookup(std::get<ItemReference>(spec).rid, std::get<ItemReference>(spec).kind)
                             : create(*std::get<std::shared_ptr<const ItemOptions>>(spec));
      if (!child) return std::unexpected(child.error());
      children.push_back(std::move(*child));
    }
    return children;
  }

  // Why `child` cannot go into `container`, if it cannot.
  static std::optional<std::string_view> check_child(const MenuNode& container, const MenuNode& child) {
    // Checked in this order: a Menu as a child, then containment, then depth. A child whose
    // nesting depth is 31 gives 32 and is accepted; one at 32 gives 33 and is refused.
    if (child.kind == ItemKind::Menu) return kMenuAsItem;
    if (contains(child, container)) return kItemInItself;
    if (nesting_depth(child) + 1 > kMaxNesting) return kTooDeep;
    return std::nullopt;
  }

  std::expected<ItemIcon, std::string> item_icon(const IconChoice& choice) const {
    // A native name is kept as the string itself. Any other choice is resolved against the
    // caller's resource table.
    if (const auto* name = std::get_if<std::string>(&choice)) return ItemIcon{*name};
    auto image = image_from_argument(std::get<ImageArgument>(choice), services_.resources, call_.webview());
    if (!image) return std::unexpected(image.error());
    return ItemIcon{std::shared_ptr<const Image>(std::move(*image))};
  }

  // Stores `node` for the caller under a new id: [rid, menu id] and, with `with_kind`, the kind.
  std::expected<json::value, std::string> description(std::shared_ptr<MenuNode> node, bool with_kind) const {
    // The id and kind are copied first because `node` is moved into the table on the next line.
    const std::string id = node->id;
    const ItemKind kind = node->kind;
    auto rid = services_.resources.add(call_.webview(), ResourceScope::WebView, std::move(node));
    if (!rid) return std::unexpected(rid.error());
    json::array out{*rid, json::string(id)};
    if (with_kind) out.emplace_back(kind_name(kind));
    return json::value(std::move(out));
  }

  CommandResult describe(std::shared_ptr<MenuNode> node, bool with_kind) const {
    auto out = description(std::move(node), with_kind);
    if (!out) return failure(out.error());
    return std::move(*out);
  }

 private:
  platform::AboutPanel about_panel(const AboutRecord& record) const {
    platform::AboutPanel panel{.name = record.name,
                               .version = record.version,
                               .short_version = record.short_version,
                               .copyright = record.copyright,
                               .credits = record.credits,
                               .authors = record.authors.value_or(std::vector<std::string>{}),
                               .comments = record.comments,
                               .license = record.license,
                               .website = record.website,
                               .website_label = record.website_label,
                               .icon = std::nullopt};
    if (record.icon) {
      // A picture the panel cannot use is left out rather than failing the item.
      if (auto image = image_from_argument(*record.icon, services_.resources, call_.webview())) {
        panel.icon = platform::Icon{(*image)->width(), (*image)->height(), (*image)->rgba()};
      }
    }
    return panel;
  }

  const ComponentServices& services_;
  const Invocation& call_;
};

// These lists are the accepted kinds handed to on_item.
constexpr std::initializer_list<ItemKind> kContainers = {ItemKind::Menu, ItemKind::Submenu};
// Matches `has_text` in read_options: every kind except Menu.
constexpr std::initializer_list<ItemKind> kTexted = {ItemKind::MenuItem, ItemKind::Predefined, ItemKind::Submenu,
                                                     ItemKind::Check, ItemKind::Icon};
// Matches `has_enabled` in read_options: the texted kinds minus Predefined.
constexpr std::initializer_list<ItemKind> kEnableable = {ItemKind::MenuItem, ItemKind::Submenu, ItemKind::Check,
                                                         ItemKind::Icon};
constexpr std::initializer_list<ItemKind> kWithAccelerator = {ItemKind::MenuItem, ItemKind::Check, ItemKind::Icon};
constexpr std::initializer_list<ItemKind> kWithIcon = {ItemKind::Submenu, ItemKind::Icon};

using Node = std::shared_ptr<MenuNode>;

// A command on the object named by `rid` and `kind`, defined for `kinds`: other kinds
// answer "unexpected menu item kind". `run` gets the services, a builder and the node.
template <class... Args, class Handler>
bridge::Command on_item(std::string_view name, std::array<std::string_view, sizeof...(Args)> keys,
                        std::initializer_list<ItemKind> kinds, std::shared_ptr<ServicesSlot> slot, Handler run) {
  // "rid" and "kind" come before the command's own keys, so "insert" reads {"rid", "kind",
  // "items", "position"}.
  std::array<std::string_view, sizeof...(Args) + 2> all_keys{"rid", "kind"};
  std::copy(keys.begin(), keys.end(), all_keys.begin() + 2);
  // Copied into a vector so that the lambda owns the kinds instead of holding a view onto the
  // initializer list.
  std::vector<ItemKind> accepted(kinds);
  return command<ResourceId, ItemKind, Args...>(
      name, Run::OnMainThread, all_keys,
      [slot, accepted, run](Invocation& call, ResourceId rid, ItemKind kind, Args... args) -> CommandResult {
        ComponentServices& services = slot->get();
        const Builder builder(services, call);
        // The lookup runs first, so an unknown rid or a kind that does not match fails before the
        // accepted-kind test.
        auto node = builder.lookup(rid, kind);
        if (!node) return failure(node.error());
        if (std::find(accepted.begin(), accepted.end(), kind) == accepted.end()) return failure(kUnexpectedKind);
        return run(services, builder, *node, std::move(args)...);
      });
}

// A command on the object `rid` of the one kind it is defined for (no `kind` argument).
template <class... Args, class Handler>
bridge::Command on_kind(std::string_view name, std::array<std::string_view, sizeof...(Args)> keys, ItemKind kind,
                        std::shared_ptr<ServicesSlot> slot, Handler run) {
  // The command's single kind is fixed, so the page sends only "rid".
  std::array<std::string_view, sizeof...(Args) + 1> all_keys{"rid"};
  std::copy(keys.begin(), keys.end(), all_keys.begin() + 1);
  return command<ResourceId, Args...>(
      name, Run::OnMainThread, all_keys,
      [slot, kind, run](Invocation& call, ResourceId rid, Args... args) -> CommandResult {
        ComponentServices& services = slot->get();
        const Builder builder(services, call);
        auto node = builder.lookup(rid, kind);
        if (!node) return failure(node.error());
        return run(services, builder, *node, std::move(args)...);
      });
}

// Adds the items at `position` (clamped to the end) of `menu`, all of them or none.
CommandResult add_items(ComponentServices& services, const Builder& builder, const Node& menu,
                        const std::vector<ItemSpec>& specs, std::size_t position) {
  // Every child is built and checked before anything is inserted, so one bad item leaves the menu
  // unchanged.
  auto children = builder.children_of(specs);
  if (!children) return failure(children.error());
  for (const auto& child : *children) {
    if (auto refused = Builder::check_child(*menu, *child)) return failure(*refused);
  }
  // Position 10 on a menu with 3 children inserts at 3, which appends.
  position = std::min(position, menu->children.size());
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(position), children->begin(),
                        children->end());
  // The store is told once for the whole batch.
  services.menus.changed(*menu);
  return json::value(nullptr);
}

CommandResult describe_or_null(const Builder& builder, Node node, bool with_kind) {
  // A null node answers JSON null instead of storing anything.
  if (!node) return json::value(nullptr);
  return builder.describe(std::move(node), with_kind);
}

// Shows `menu` as a context menu over the window `label` (null: the caller's), at `at` or
// at the pointer.
CommandResult popup(ComponentServices& services, const Invocation& call, const Node& menu,
                    const std::optional<std::string>& label, const std::optional<TaggedPosition>& at) {
  // Without a label, the window is the one that holds the caller's web view.
  WindowRecord* window = services.windows.window(label.value_or(call.webview().window));
  if (window == nullptr) return failure("window not found");
  std::optional<platform::Point> point;
  if (at) {
    // Physical {x: 300, y: 100} at scale 2 becomes the point (150, 50); logical points keep a
    // scale of 1.
    const double scale = at->physical ? window->native->scale_factor() : 1.0;
    point = platform::Point{at->x / scale, at->y / scale};
  }
  services.menus.popped_up(menu);
  window->native->popup_menu(to_platform_item(*menu), point);
  return json::value(nullptr);
}

}  // namespace

std::unique_ptr<Component> make_menu_commands() {
  auto slot = std::make_shared<ServicesSlot>();
  using Items = std::vector<ItemSpec>;
  using Label = std::optional<std::string>;
  using Value = std::optional<json::value>;
  using Services = ComponentServices;

  std::vector<bridge::Command> commands = {
      command<ItemKind, Value, std::optional<bridge::Channel>>(
          "new", Run::OnMainThread, {"kind", "options", "handler"},
          [slot](Invocation& call, ItemKind kind, Value raw, std::optional<bridge::Channel> handler) -> CommandResult {
            // How the options read depends on the kind.
            const json::value empty = json::object{};
            // Absent or null options are read as an empty object, so every option takes its
            // default. A Predefined item still fails, because it has no "item".
            const json::value& value = raw && !raw->is_null() ? *raw : empty;
            auto options = read_options(call, value, kind, /*in_items=*/false);
            // The error is labelled with the "options" key.
            if (!options) return failure(call.invalid_args("options", options.error()));
            // A handler inside the options takes precedence over the separate handler argument.
            if (is_custom(kind) && !options->handler) options->handler = std::move(handler);
            const Builder builder(slot->get(), call);
            auto node = builder.create(*options);
            if (!node) return failure(node.error());
            // Stores the node and answers [rid, id] without the kind.
            return builder.describe(std::move(*node), /*with_kind=*/false);
          }),
      command<>("create_default", Run::OnMainThread, {}, [slot](Invocation& call) -> CommandResult {
        const Builder builder(slot->get(), call);
        ComponentServices& services = slot->get();
        return builder.describe(build_default_menu_node(services.context, services.menus.ids()), /*with_kind=*/false);
      }),

      on_item<Items>("append", {"items"}, kContainers, slot,
                     [](Services& services, const Builder& builder, const Node& menu, Items items) {
                       // Inserting at the current size appends.
                       return add_items(services, builder, menu, items, menu->children.size());
                     }),
      on_item<Items>("prepend", {"items"}, kContainers, slot,
                     [](Services& services, const Builder& builder, const Node& menu, Items items) {
                       return add_items(services, builder, menu, items, 0);
                     }),
      on_item<Items, std::size_t>(
          "insert", {"items", "position"}, kContainers, slot,
          [](Services& services, const Builder& builder, const Node& menu, Items items, std::size_t position) {
            return add_items(services, builder, menu, items, position);
          }),
      on_item<ItemReference>(
          "remove", {"item"}, kContainers, slot,
          [](Services& services, const Builder& builder, const Node& menu, ItemReference item) -> CommandResult {
            // Only the same node object counts as a child, because `std::find` compares the shared
            // pointers, not the ids.
            auto child = builder.lookup(item.rid, item.kind);
            if (!child) return failure(child.error());
            auto found = std::find(menu->children.begin(), menu->children.end(), *child);
            if (found == menu->children.end()) return failure(kNotAChild);
            // Only the first occurrence is removed if the node appears more than once.
            menu->children.erase(found);
            services.menus.changed(*menu);
            return json::value(nullptr);
          }),
      on_item<std::size_t>(
          "remove_at", {"position"}, kContainers, slot,
          [](Services& services, const Builder& builder, const Node& menu, std::size_t position) -> CommandResult {
            // An out-of-range position answers null instead of failing.
            if (position >= menu->children.size()) return json::value(nullptr);
            Node child = menu->children[position];
            menu->children.erase(menu->children.begin() + static_cast<std::ptrdiff_t>(position));
            services.menus.changed(*menu);
            // The removed child is stored again under a new rid and described with its kind.
            return builder.describe(std::move(child), /*with_kind=*/true);
          }),
      on_item<>("items", {}, kContainers, slot, [](Services&, const Builder& builder, const Node& menu) -> CommandResult {
        json::array out;
        for (const auto& child : menu->children) {
          // Each child is stored under a new rid on every call.
          auto description = builder.description(child, /*with_kind=*/true);
          if (!description) return failure(description.error());
          out.push_back(std::move(*description));
        }
        return json::value(std::move(out));
      }),
      on_item<std::string>("get", {"id"}, kContainers, slot,
                           [](Services&, const Builder& builder, const Node& menu, std::string id) {
                             // Only direct children are searched, and the first one with a
                             // matching id is returned.
                             auto found = std::find_if(menu->children.begin(), menu->children.end(),
                                                       [&](const auto& child) { return child->id == id; });
                             return describe_or_null(builder, found == menu->children.end() ? nullptr : *found,
                                                     /*with_kind=*/true);
                           }),
      on_item<Label, std::optional<TaggedPosition>>(
          "popup", {"window", "at"}, kContainers, slot,
          [](Services& services, const Builder& builder, const Node& menu, Label label,
             std::optional<TaggedPosition> at) { return popup(services, builder.call(), menu, label, at); }),

      on_kind<>("set_as_app_menu", {}, ItemKind::Menu, slot,
                [](Services& services, const Builder& builder, const Node& menu) {
                  // Whatever node set_app_menu returns is stored and described, and a null result
                  // answers null.
                  return describe_or_null(builder, services.menus.set_app_menu(menu), /*with_kind=*/false);
                }),
      on_kind<Label>("set_as_window_menu", {"window"}, ItemKind::Menu, slot,
                     [](Services& services, const Builder& builder, const Node& menu, Label label) -> CommandResult {
                       const std::string window = label.value_or(builder.caller().window);
                       // The window must exist before the menu is handed to the store.
                       if (services.windows.window(window) == nullptr) return failure("window not found");
                       return describe_or_null(builder, services.menus.set_window_menu(window, menu),
                                               /*with_kind=*/false);
                     }),
      on_kind<>("set_as_windows_menu_for_nsapp", {}, ItemKind::Submenu, slot,
                [](Services& services, const Builder&, const Node& submenu) -> CommandResult {
                  services.menus.set_windows_menu(submenu);
                  return json::value(nullptr);
                }),
      on_kind<>("set_as_help_menu_for_nsapp", {}, ItemKind::Submenu, slot,
                [](Services& services, const Builder&, const Node& submenu) -> CommandResult {
                  services.menus.set_help_menu(submenu);
                  return json::value(nullptr);
                }),

      on_item<>("text", {}, kTexted, slot, [](Services&, const Builder&, const Node& item) -> CommandResult {
        return json::value(item->text);
      }),
      on_item<std::string>("set_text", {"text"}, kTexted, slot,
                           [](Services& services, const Builder&, const Node& item, std::string text) -> CommandResult {
                             item->text = std::move(text);
                             // Every edit is followed by `changed` on the edited node.
                             services.menus.changed(*item);
                             return json::value(nullptr);
                           }),
      on_item<>("is_enabled", {}, kEnableable, slot, [](Services&, const Builder&, const Node& item) -> CommandResult {
        return json::value(item->enabled);
      }),
      on_item<bool>("set_enabled", {"enabled"}, kEnableable, slot,
                    [](Services& services, const Builder&, const Node& item, bool enabled) -> CommandResult {
                      item->enabled = enabled;
                      services.menus.changed(*item);
                      return json::value(nullptr);
                    }),
      on_item<std::optional<std::string>>(
          "set_accelerator", {"accelerator"}, kWithAccelerator, slot,
          [](Services& services, const Builder&, const Node& item, std::optional<std::string> text) -> CommandResult {
            // An absent or null accelerator clears the current one.
            std::optional<platform::Accelerator> accelerator;
            if (text) {
              auto parsed = parse_accelerator(*text);
              // Parse errors get the same "menu error: " prefix that create uses.
              if (!parsed) return failure("menu error: " + parsed.error());
              accelerator = std::move(*parsed);
            }
            item->accelerator = std::move(accelerator);
            services.menus.changed(*item);
            return json::value(nullptr);
          }),
      on_kind<>("is_checked", {}, ItemKind::Check, slot, [](Services&, const Builder&, const Node& item) -> CommandResult {
        return json::value(item->checked);
      }),
      on_kind<bool>("set_checked", {"checked"}, ItemKind::Check, slot,
                    [](Services& services, const Builder&, const Node& item, bool checked) -> CommandResult {
                      item->checked = checked;
                      services.menus.changed(*item);
                      return json::value(nullptr);
                    }),
      on_item<Value>("set_icon", {"icon"}, kWithIcon, slot,
                     [](Services& services, const Builder& builder, const Node& item, Value value) -> CommandResult {
                       // An absent or null icon clears the current one.
                       std::optional<ItemIcon> icon;
                       if (value && !value->is_null()) {
                         auto choice = read_icon(*value);
                         // Only read errors are labelled with the "icon" key; errors from
                         // resolving the image are passed on as they are.
                         if (!choice) return failure(builder.invalid_args("icon", choice.error()));
                         auto made = builder.item_icon(*choice);
                         if (!made) return failure(made.error());
                         icon = std::move(*made);
                       }
                       item->icon = std::move(icon);
                       services.menus.changed(*item);
                       return json::value(nullptr);
                     }),
  };
  return std::make_unique<ServicedFamily>("menu", slot, std::move(commands));
}

}  // namespace tarvelo::shell
