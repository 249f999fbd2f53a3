/*
 * Writes the tree of an XML text as JSON on standard output. In UTF-8 mode a first walk checks the
 * names and values of the whole tree and a second one writes; the byte mapping can express any
 * byte and goes straight to writing. Each element's object is put out in two halves, one on the
 * way down and one on the way up, with its children's objects in between. The text gathers in
 * Output's buffer, so ToJson flushes at the end to learn of a late write failure.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/json.h"
#include "tools/path.h"
#include "tools/visible.h"

namespace quorxml::tool {

namespace json {

// Bytes that need no escape are copied in runs: an escaped byte first sends out the run before it,
// then its own escape, and the next run starts behind it.
void AppendString(std::string& out, const std::string& bytes, Strings strings) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // In UTF-8 mode bytes from 0x80 up pass through unchecked, which is why the caller must have
    // validated them.
    const bool plain = b >= 0x20 && b != '"' && b != '\\' && (b < 0x80 || strings == Strings::kUtf8);
    if (plain) continue;
    out.append(bytes, run, i - run);
    run = i + 1;
    switch (b) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (b < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 15]);
        } else {
          AppendUtf8(out, b);  // the byte mapping: 0x80-0xFF as U+0080-U+00FF
        }
    }
  }
  // When the last byte was escaped, `run` equals bytes.size() and this adds nothing.
  out.append(bytes, run, std::string::npos);
  out.push_back('"');
}

}  // namespace json

namespace {

// Indentation stops growing here; the JSON stays valid, and a deep tree does
// not turn into lines of nothing but spaces.
constexpr std::size_t kMaxIndent = 64;

// How messages name the innermost element of `open`, the elements from the
// root down.
std::string LabelOf(const std::vector<const CQuorElement*>& open) {
  // `open` must hold at least the root. The path starts at index 1 because paths do not name the
  // root.
  std::string path;
  for (std::size_t i = 1; i < open.size(); ++i) AppendSegment(path, ElementAccess::Name(*open[i]));
  return Label(ElementAccess::Name(*open[0]), open.size() == 1, path);
}

// Names and values must be valid UTF-8 to be JSON text. Checked before
// anything is written, so that a failure leaves no half-written output.
void RequireUtf8(const CQuorElement& root) {
  // The elements from the root down to the one being checked, from which `fail` names the place.
  // The push on entering and the pop on leaving must stay paired.
  std::vector<const CQuorElement*> open;
  auto fail = [&](const std::string& what, const std::string& bytes, std::size_t at) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(bytes[at]);
    std::string message = what + " of " + LabelOf(open) + " is not valid UTF-8 (byte 0x";
    message.push_back(kHex[b >> 4]);
    message.push_back(kHex[b & 15]);
    message += " at offset " + std::to_string(at) + "); --latin1 maps each byte to one character U+0000-U+00FF";
    throw ToolError{kExitInvalid, message};
  };
  Walk(
      root,
      [&](const CQuorElement& node, std::size_t) {
        open.push_back(&node);
        const std::string& name = ElementAccess::Name(node);
        std::size_t at = FindInvalidUtf8(name);
        if (at != std::string::npos) fail("the name", name, at);
        for (const auto& [attribute, value] : ElementAccess::Attributes(node)) {
          at = FindInvalidUtf8(attribute);
          if (at != std::string::npos) fail("the name of attribute " + VisibleName(attribute), attribute, at);
          at = FindInvalidUtf8(value);
          if (at != std::string::npos) fail("the value of attribute " + VisibleName(attribute), value, at);
        }
      },
      [&](const CQuorElement&, std::size_t) { open.pop_back(); });
}

// Relies on the order of the walk: Enter for an element, then both calls for each child at depth +
// 1, then Leave. Between the two calls the element's "children" array stands open in the output.
class Writer {
 public:
  Writer(Output& out, json::Strings strings, bool pretty) : out_(out), strings_(strings), pretty_(pretty) {}

  void Enter(const CQuorElement& node, std::size_t depth) {
    piece_.clear();
    if (depth > 0) {
      // The flag belongs to the parent, one level up. With two children, the first finds it true,
      // writes no comma and clears it; the second finds it false and writes one.
      if (!first_[depth - 1]) piece_.push_back(',');
      first_[depth - 1] = false;
      Break(4 * depth);
    }
    // Drops the levels left over from an earlier sibling's subtree, or adds one for a new depth.
    // The flag is then set again, as that sibling may have cleared it.
    first_.resize(depth + 1);
    first_[depth] = true;

    piece_.push_back('{');
    // An element's braces are indented by 4 * depth, its keys by 2 more, and its attributes and
    // its children's braces by 4 more: 4, 6 and 8 at depth 1.
    Break(4 * depth + 2);
    Key("name");
    json::AppendString(piece_, ElementAccess::Name(node), strings_);
    piece_.push_back(',');
    Break(4 * depth + 2);
    Key("attributes");
    piece_.push_back('{');
    const auto& attributes = ElementAccess::Attributes(node);
    bool first = true;
    for (const auto& [name, value] : attributes) {
      if (!first) piece_.push_back(',');
      first = false;
      Break(4 * depth + 4);
      Key(name);
      json::AppendString(piece_, value, strings_);
    }
    // Without attributes there is no break, so an empty object stays {} on one line; Leave does
    // the same for [].
    if (!attributes.empty()) Break(4 * depth + 2);
    piece_.append("},");
    Break(4 * depth + 2);
    Key("children");
    piece_.push_back('[');
    out_.Put(piece_);
  }

  void Leave(const CQuorElement& node, std::size_t depth) {
    piece_.clear();
    if (!ElementAccess::Children(node).empty()) Break(4 * depth + 2);
    piece_.push_back(']');
    Break(4 * depth);
    piece_.push_back('}');
    if (depth == 0) piece_.push_back('\n');
    out_.Put(piece_);
  }

 private:
  // Adds nothing in compact form, so callers need no test of their own. The limit takes hold at
  // depth 16: a brace at depth 20 would need 80 spaces and gets 64.
  void Break(std::size_t indent) {
    if (!pretty_) return;
    piece_.push_back('\n');
    piece_.append(std::min(indent, kMaxIndent), ' ');
  }
  void Key(const std::string& key) {
    json::AppendString(piece_, key, strings_);
    piece_.append(pretty_ ? ": " : ":");
  }

  Output& out_;
  json::Strings strings_;
  bool pretty_;
  std::string piece_;
  std::vector<bool> first_;  // per open level: no child written yet
};

}  // namespace

namespace json {

void WriteTree(Output& out, const CQuorElement& root, Strings strings, bool pretty) {
  if (strings == Strings::kUtf8) RequireUtf8(root);
  Writer writer(out, strings, pretty);
  Walk(
      root, [&](const CQuorElement& node, std::size_t depth) { writer.Enter(node, depth); },
      [&](const CQuorElement& node, std::size_t depth) { writer.Leave(node, depth); });
}

}  // namespace json

int ToJson(const ToJsonOptions& options) {
  Document document;
  {
    // The input text is freed at the end of this block, so it does not take up memory while the
    // JSON is written.
    const std::string text = ReadInput(options.file);
    document = LoadReported(text, options.file, options.strict, "to-json");
  }
  Output out;
  json::WriteTree(out, *document.root, options.latin1 ? json::Strings::kBytes : json::Strings::kUtf8,
                  options.pretty);
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
