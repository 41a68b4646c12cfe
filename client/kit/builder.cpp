/*
 * Turns a skin, given as XML text or as a resource name, into a tree of controls, and reports why
 * it failed or which elements it skipped. CDialogBuilder::Create loads and parses the text. For a
 * <Window> root it passes the window attributes and fonts to the paint manager, then picks the
 * first control element. TreeBuilder builds that element recursively. Each tag is made by the
 * built-in factory table or, failing that, by the callback. Warnings are collected into the
 * builder's own vector, which each Create clears first.
 */
#include "client/kit/builder.h"

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/edit.h"
#include "client/kit/gif_anim.h"
#include "client/kit/label.h"
#include "client/kit/list.h"
#include "client/kit/notify.h"
#include "client/kit/paint_manager.h"
#include "client/kit/progress.h"
#include "client/kit/style.h"

namespace lanterna {

namespace {

// Tags are matched exactly and case-sensitively, so "label" is unknown. The callback is asked only
// when this returns null, so it cannot replace a built-in class.
CControlUI* CreateKnown(std::string_view tag) {
  // A function-local static, so the table is built once, on the first call.
  static const std::map<std::string_view, std::function<CControlUI*()>> kFactories = {
      {"Control", [] { return new CControlUI(); }},
      {"Container", [] { return new CContainerUI(); }},
      {"VerticalLayout", [] { return new CVerticalLayoutUI(); }},
      {"HorizontalLayout", [] { return new CHorizontalLayoutUI(); }},
      {"TabLayout", [] { return new CTabLayoutUI(); }},
      {"Label", [] { return new CLabelUI(); }},
      {"Text", [] { return new CTextUI(); }},
      {"Button", [] { return new CButtonUI(); }},
      {"Option", [] { return new COptionUI(); }},
      {"Progress", [] { return new CProgressUI(); }},
      {"GifAnim", [] { return new CGifAnimUI(); }},
      {"List", [] { return new CListUI(); }},
      {"ListContainerElement", [] { return new CListContainerElementUI(); }},
      {"Edit", [] { return new CEditUI(); }},
  };
  auto it = kFactories.find(tag);
  return it == kFactories.end() ? nullptr : it->second();
}

bool IsWindowPart(std::string_view tag) {
  return tag == "Font" || tag == "Image" || tag == "Default";
}

void ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* manager) {
  for (pugi::xml_attribute attr : window.attributes()) {
    std::string_view name = attr.name();
    std::string_view value = attr.value();
    if (name == "size") {
      UiSize size = kitstyle::ParseSize(value);
      manager->SetInitSize(size.cx, size.cy);
    } else if (name == "caption") {
      manager->SetCaptionRect(kitstyle::ParseRect(value));
    } else if (name == "roundcorner") {
      UiSize size = kitstyle::ParseSize(value);
      manager->SetRoundCorner(size.cx, size.cy);
    } else if (name == "mininfo") {
      UiSize size = kitstyle::ParseSize(value);
      manager->SetMinInfo(size.cx, size.cy);
    }
  }
  // A <Font> without an id is stored under 0 and one without a size gets 0. Each font marked
  // default replaces the previous default, so the last one wins.
  for (pugi::xml_node font : window.children("Font")) {
    FontInfo info{font.attribute("size").as_int(0), font.attribute("bold").as_bool(false)};
    manager->AddFont(font.attribute("id").as_int(0), info);
    if (font.attribute("default").as_bool(false))
      manager->SetDefaultFont(info);
  }
}

class TreeBuilder {
 public:
  TreeBuilder(IDialogBuilderCallback* callback, std::vector<std::string>& warnings)
      : callback_(callback), warnings_(warnings) {}

  // Returns a new control that the caller owns, or null when the tag is unknown. An unknown
  // element's whole subtree is skipped, with only one warning for it.
  CControlUI* Build(const pugi::xml_node& node) {
    std::string_view tag = node.name();
    CControlUI* control = CreateKnown(tag);
    if (control == nullptr && callback_ != nullptr)
      control = callback_->CreateControl(tag);
    if (control == nullptr) {
      warnings_.push_back("unknown element <" + std::string(tag) + "> skipped");
      return nullptr;
    }
    // Holds the control until the end, so an exception from SetAttribute or from a child's build
    // deletes the partly built tree. Children already passed to container->Add go with it.
    std::unique_ptr<CControlUI> owner(control);
    for (pugi::xml_attribute attr : node.attributes())
      control->SetAttribute(attr.name(), attr.value());
    // Only controls that answer the "Container" interface may hold children. For any other
    // control, each element child gets a warning and is neither built nor visited.
    auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"));
    for (pugi::xml_node child : node.children()) {
      // Text, comments and other non-element nodes are passed over without a warning.
      if (child.type() != pugi::node_element)
        continue;
      if (container == nullptr) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
        // the chain of operator+ here.
        std::string warning = "<";
        warning.append(child.name()).append("> inside <").append(tag).append("> ignored");
        warnings_.push_back(std::move(warning));
        continue;
      }
      if (CControlUI* built = Build(child))
        container->Add(built);
    }
    return owner.release();
  }

 private:
  IDialogBuilderCallback* callback_;
  std::vector<std::string>& warnings_;
};

}  // namespace

// Both error_ and warnings_ are reset, so they describe only this call. A skin whose first
// non-blank character is not '<' is treated as a resource name. For example, "not xml at all"
// gives "resource not found" rather than an XML error.
CControlUI* CDialogBuilder::Create(std::string_view skin, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  error_.clear();
  warnings_.clear();
  std::string text;
  std::string label;
  size_t first = skin.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && skin[first] == '<') {
    text = std::string(skin);
    label = "skin text";
  } else {
    label = std::string(skin);
    auto data = CPaintManagerUI::LoadResource(label);
    if (!data) {
      error_ = label + ": " + CPaintManagerUI::GetLastResourceError();
      return nullptr;
    }
    text = std::move(*data);
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    error_ = label + ": XML error at offset " + std::to_string(parsed.offset) + ": " +
             parsed.description();
    return nullptr;
  }
  pugi::xml_node root = doc.document_element();
  pugi::xml_node controlNode = root;
  if (std::strcmp(root.name(), "Window") == 0) {
    // Window attributes are applied only while the manager has no root. An item skin built after
    // AttachDialog therefore leaves the window's size and fonts alone.
    if (manager != nullptr && manager->GetRoot() == nullptr)
      ApplyWindowAttributes(root, manager);
    controlNode = pugi::xml_node();
    for (pugi::xml_node child : root.children()) {
      // The first element that is not Font, Image or Default becomes the control root. Any later
      // siblings are ignored.
      if (child.type() == pugi::node_element && !IsWindowPart(child.name())) {
        controlNode = child;
        break;
      }
    }
  }
  if (!controlNode) {
    error_ = label + ": the skin holds no control";
    return nullptr;
  }
  TreeBuilder builder(callback, warnings_);
  CControlUI* control = builder.Build(controlNode);
  if (control == nullptr) {
    error_ =
        label + ": the root element <" + std::string(controlNode.name()) + "> is not a control";
    return nullptr;
  }
  // If parent is not a container, the control is returned without being attached, and the caller
  // keeps ownership of it.
  if (parent != nullptr) {
    if (auto* container = static_cast<CContainerUI*>(parent->GetInterface("Container")))
      container->Add(control);
  }
  return control;
}

}  // namespace lanterna
