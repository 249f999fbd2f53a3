/*
 * Turns a JSON description of a tree into XML text on standard output. The parser first reads the
 * whole text into nodes linked by index, with the root at index 0, and keeps the JSON offset of
 * each element and attribute for messages. The builder then replays those nodes through the
 * library's own building operations, which judge the names. Both passes keep their pending work in
 * a vector, so deep nesting does not use up the call stack. Writing starts after the tree has been
 * built and turned into text, so a refused input leaves no partial output.
 */
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "quorxml/factory.h"
#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/json.h"
#include "tools/path.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// The largest index value, which no real node can have. The root keeps it as its parent, and
// PathOf ends its climb there.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// An element as the JSON gives it, before it is built. Objects may give their
// keys in any order ("children" before "name", as sorting tools write them),
// so the whole document is read before anything is built; the elements live
// in one arena and refer to each other by index, so that neither reading nor
// freeing them recurses.
struct Attribute {
  std::string name, value;
  std::size_t at;  // offset of its key in the JSON
};

// A child is appended after its parent and so has the larger index; climbing by `parent` therefore
// ends at the root, node 0.
struct Node {
  std::string name;
  // The flags record that a key was given, whatever its value: "name": "" sets has_name, and after
  // an empty "children" array a second "children" key is still a duplicate.
  bool has_name = false, has_attributes = false, has_children = false;
  std::vector<Attribute> attributes;
  std::vector<std::size_t> children;
  std::size_t parent = kNone;
  std::size_t at = 0;  // offset of its '{' in the JSON
};

// Makes a single pass with one position, p_, which does not go beyond text_.size(), so the end
// tests can use ==. String() and Attributes() start with p_ on the opening character and return
// with it just behind the closing one.
class Parser {
 public:
  Parser(const std::string& text, json::Strings strings) : text_(text), strings_(strings) {}

  // Each turn of the loop handles one closing bracket, one child's '{' or one member of the
  // element on top of the stack. The stack is empty once the root's '}' has been read.
  std::deque<Node> Parse() {
    std::deque<Node> nodes;
    // A text shorter than the mark compares unequal. The mark is stepped over, not removed, so
    // offsets still count from the start of the text.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) p_ = 3;  // a byte order mark is no part of the JSON
    SkipSpace();
    if (p_ == text_.size()) Fail(p_, "the input is empty: expected '{' to begin the root element");
    if (text_[p_] != '{') Fail(p_, "expected '{' to begin the root element");

    // One frame for each bracket still open. An array frame carries the index of the element that
    // owns the array, so an element whose "children" are being read has two frames: its own and,
    // above it, the array's.
    struct Frame {
      bool children;  // inside a "children" array; else inside an element object
      std::size_t node;
      bool first;
    };
    std::vector<Frame> open;
    nodes.emplace_back();
    nodes.back().at = p_++;
    open.push_back(Frame{false, 0, true});

    while (!open.empty()) {
      SkipSpace();
      // A copy, because the pushes below may move the stack's storage; changes to the flag go
      // through open.back().
      const Frame frame = open.back();
      Node& node = nodes[frame.node];
      if (p_ == text_.size()) {
        Fail(p_, frame.children ? "the input ends inside a \"children\" array" : "the input ends inside an element");
      }

      if (frame.children) {
        if (text_[p_] == ']') {
          ++p_;
          open.pop_back();
          continue;
        }
        // The comma is read ahead of the second and later elements. A '{' must follow it, so the
        // trailing comma in [{...},] is refused at the ']'.
        if (!frame.first) {
          if (text_[p_] != ',') Fail(p_, "expected ',' or ']' after an element of \"children\"");
          ++p_;
          SkipSpace();
        }
        // Cleared before the child's frame is pushed, since open.back() would then be the child.
        open.back().first = false;
        if (p_ == text_.size() || text_[p_] != '{') Fail(p_, "expected '{' to begin an element");
        const std::size_t child = nodes.size();
        nodes.emplace_back();
        nodes.back().parent = frame.node;
        nodes.back().at = p_++;
        nodes[frame.node].children.push_back(child);
        open.push_back(Frame{false, child, true});
        continue;
      }

      if (text_[p_] == '}') {
        // The keys may come in any order, so a missing name is certain only at the closing brace.
        // The message points back to the element's '{'.
        if (!node.has_name) Fail(node.at, "the element has no \"name\"");
        ++p_;
        open.pop_back();
        continue;
      }
      // After a comma Key() insists on a quote, which also refuses a trailing comma as in {"name":
      // "a",}.
      if (!frame.first) {
        if (text_[p_] != ',') Fail(p_, "expected ',' or '}' after a member of an element");
        ++p_;
        SkipSpace();
      }
      open.back().first = false;
      const std::size_t key_at = p_;
      const std::string key = Key();
      if (key == "name") {
        if (node.has_name) Fail(key_at, "the element has two \"name\" keys");
        node.has_name = true;
        if (p_ == text_.size() || text_[p_] != '"') Fail(p_, "the \"name\" of an element is a string");
        node.name = String();
      } else if (key == "attributes") {
        if (node.has_attributes) Fail(key_at, "the element has two \"attributes\" keys");
        node.has_attributes = true;
        Attributes(node);
      } else if (key == "children") {
        if (node.has_children) Fail(key_at, "the element has two \"children\" keys");
        node.has_children = true;
        if (p_ == text_.size() || text_[p_] != '[') Fail(p_, "the \"children\" of an element are an array");
        ++p_;
        // The element's own frame stays below this one. When ']' pops the array, the loop goes on
        // with the element's next member.
        open.push_back(Frame{true, frame.node, true});
      } else {
        // Any other key ends the parse, so numbers, true, false and null have no place in this
        // format and nothing here reads them.
        Fail(key_at, "unknown key \"" + VisibleMessage(key) + "\": an element has \"name\", \"attributes\" and \"children\"");
      }
    }

    SkipSpace();
    if (p_ != text_.size()) Fail(p_, "text after the root element");
    return nodes;
  }

 private:
  // A text that stops right after a key gives "the input ends early: expected ':' after the key";
  // messages that already begin with "the input " go without the prefix.
  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    // Whatever was expected at the very end is missing because the text
    // stops there.
    const bool early = at == text_.size() && what.compare(0, 10, "the input ") != 0;
    throw ToolError{kExitInvalid, "invalid JSON at " + Where(text_, at) + ": " + (early ? "the input ends early: " : "") +
                                      what};
  }

  // These four are all the white space JSON allows; std::isspace would also accept a vertical tab
  // and a form feed.
  void SkipSpace() {
    while (p_ < text_.size()) {
      const char c = text_[p_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++p_;
    }
  }

  // A key and its colon, leaving the position at the value.
  std::string Key() {
    if (p_ == text_.size() || text_[p_] != '"') Fail(p_, "expected a key in double quotes");
    std::string key = String();
    SkipSpace();
    if (p_ == text_.size() || text_[p_] != ':') Fail(p_, "expected ':' after the key");
    ++p_;
    SkipSpace();
    return key;
  }

  // Repeated attribute names are not looked for here: both entries are kept in the order of the
  // text, and both reach AddAttribute. The empty object is handled ahead of the loop because each
  // turn of the loop requires a key.
  void Attributes(Node& node) {
    if (p_ == text_.size() || text_[p_] != '{') Fail(p_, "the \"attributes\" of an element are an object");
    ++p_;
    SkipSpace();
    if (p_ < text_.size() && text_[p_] == '}') {
      ++p_;
      return;
    }
    for (;;) {
      const std::size_t at = p_;
      std::string name = Key();
      if (p_ == text_.size() || text_[p_] != '"') Fail(p_, "the value of an attribute is a string");
      std::string value = String();
      node.attributes.push_back(Attribute{std::move(name), std::move(value), at});
      SkipSpace();
      if (p_ < text_.size() && text_[p_] == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (p_ < text_.size() && text_[p_] == '}') {
        ++p_;
        return;
      }
      Fail(p_, "expected ',' or '}' after an attribute");
    }
  }

  // Leaves p_ alone; the caller steps over the digits. `at` must not lie past the end of the text,
  // or the unsigned subtraction would wrap around.
  unsigned Hex4(std::size_t at) const {
    if (text_.size() - at < 4) Fail(at, "expected four hexadecimal digits after \\u");
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = text_[i];
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        Fail(at, "expected four hexadecimal digits after \\u");
      }
      // For 00e9 the value goes 0, 0, 14 and then 14 * 16 + 9 = 233, which is 0xE9.
      value = value * 16 + digit;
    }
    return value;
  }

  // U+00E9 becomes the two bytes 0xC3 0xA9 in UTF-8 mode and the single byte 0xE9 in the byte
  // mapping, where U+0100 is the first character refused.
  void Emit(std::string& out, char32_t c, std::size_t at) const {
    if (strings_ == json::Strings::kUtf8) {
      AppendUtf8(out, c);
      return;
    }
    if (c > 0xFF) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      Fail(at, std::string("the character ") + hex + " is not one byte: with --latin1 each character is U+0000-U+00FF");
    }
    out.push_back(static_cast<char>(c));
  }

  // The string at the position, which holds its opening quote.
  std::string String() {
    // Kept so that an unterminated string is reported at its opening quote; the end of the text
    // would not show which string it is.
    const std::size_t start = p_++;
    std::string out;
    for (;;) {
      // Plain ASCII goes across in runs.
      std::size_t run = p_;
      while (run < text_.size()) {
        // Unsigned, because char may be signed, and bytes from 0x80 up would then compare as less
        // than 0x20.
        const auto b = static_cast<unsigned char>(text_[run]);
        if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
        ++run;
      }
      out.append(text_, p_, run - p_);
      p_ = run;
      if (p_ == text_.size()) Fail(start, "the string does not end");
      const auto b = static_cast<unsigned char>(text_[p_]);
      if (b == '"') {
        ++p_;
        return out;
      }
      if (b < 0x20) Fail(p_, "a control character in a string: JSON writes it as an escape such as \\n or \\u0001");
      if (b >= 0x80) {
        char32_t c;
        const std::size_t length = DecodeUtf8(text_, p_, &c);
        if (length == 0) Fail(p_, "the JSON text is not valid UTF-8 here");
        // DecodeUtf8 has accepted these bytes, so UTF-8 mode copies them as they stand; the byte
        // mapping needs the decoded character instead.
        if (strings_ == json::Strings::kUtf8) {
          out.append(text_, p_, length);
        } else {
          Emit(out, c, p_);
        }
        p_ += length;
        continue;
      }
      // A backslash escape.
      const std::size_t at = p_;
      if (++p_ == text_.size()) Fail(start, "the string does not end");
      // p_ is now behind the escape letter, while `at` stays on the backslash for the messages
      // below.
      const char e = text_[p_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t c = Hex4(p_);
          p_ += 4;
          // A valid pair is consumed whole by the branch below, so a low surrogate met here has no
          // high one before it.
          if (c >= 0xDC00 && c <= 0xDFFF) Fail(at, "a low surrogate without a high one before it");
          if (c >= 0xD800 && c <= 0xDBFF) {
            if (text_.compare(p_, 2, "\\u") != 0) Fail(at, "a high surrogate without a low one after it");
            // p_ is on the second backslash, so its digits begin two characters further on.
            const char32_t low = Hex4(p_ + 2);
            if (low < 0xDC00 || low > 0xDFFF) Fail(at, "a high surrogate without a low one after it");
            p_ += 6;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          }
          Emit(out, c, at);
          break;
        }
        default: Fail(at, "an unknown escape in a string");
      }
    }
  }

  const std::string& text_;
  json::Strings strings_;
  std::size_t p_ = 0;
};

// The path of an element in the syntax of `get`: the root is never named.
std::string PathOf(const std::deque<Node>& nodes, std::size_t index) {
  // The climb yields the innermost element first, hence the reverse order below. For the root the
  // chain and the path are empty.
  std::vector<std::size_t> chain;
  for (std::size_t i = index; nodes[i].parent != kNone; i = nodes[i].parent) chain.push_back(i);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AppendSegment(path, nodes[*it].name);
  return path;
}

// Uses up the nodes it is given: attributes and child lists are released as the tree grows. Names
// and parent links must stay, because Fail() spells the path of a refused element from them.
class Builder {
 public:
  Builder(const std::string& text, std::deque<Node>& nodes) : text_(text), nodes_(nodes) {}

  std::unique_ptr<JQuorElement> Build() {
    CQuorXMLFactory factory;
    JQuorElement* created = nullptr;
    Node& top = nodes_[0];
    try {
      factory.CreateRootElement(top.name, &created);
    } catch (const QuorResult& failure) {
      Fail(failure.what(), 0, top.at);
    }
    // Names that would not read back are refused by the building
    // operations themselves, with the library's messages.
    std::unique_ptr<JQuorElement> root(created);

    // From here `root` owns the tree, so a throw below destroys what has been built so far.
    struct Job {
      std::size_t node;
      JQuorSaver* saver;
    };
    // Holds elements that are already in the tree but still lack their attributes and children.
    std::vector<Job> work{Job{0, dynamic_cast<JQuorSaver*>(created)}};
    std::vector<JQuorSaver*> savers;
    while (!work.empty()) {
      const Job job = work.back();
      work.pop_back();
      Node& node = nodes_[job.node];
      for (Attribute& attribute : node.attributes) {
        try {
          // The strings may be gone after this call, so the handler relies on the library's
          // message and the stored offset alone.
          job.saver->AddAttribute(std::move(attribute.name), std::move(attribute.value));
        } catch (const QuorResult& failure) {
          Fail(failure.what(), job.node, attribute.at);
        }
      }
      savers.clear();
      // All children of an element are created before any of their own content, so a refused name
      // of a later sibling is reported before a refused attribute of an earlier one. savers[i]
      // belongs to node.children[i].
      for (std::size_t child : node.children) {
        JQuorSaver* saver = nullptr;
        try {
          job.saver->AddElement(nodes_[child].name, &saver);
        } catch (const QuorResult& failure) {
          Fail(failure.what(), child, nodes_[child].at);
        }
        savers.push_back(saver);
      }
      // Children in order, each subtree before the next sibling's.
      for (std::size_t i = node.children.size(); i-- > 0;) work.push_back(Job{node.children[i], savers[i]});
      // What is built is no longer needed.
      std::vector<Attribute>().swap(node.attributes);
      // The jobs just pushed hold their own copies of the indexes. Swapping with an empty vector
      // gives up the storage, which clear() need not do.
      std::vector<std::size_t>().swap(node.children);
    }
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& message, std::size_t node, std::size_t at) const {
    throw ToolError{kExitInvalid, VisibleMessage(message) + "\n  at " +
                                      Label(nodes_[0].name, node == 0, PathOf(nodes_, node)) + ", " +
                                      Where(text_, at) + " of the JSON"};
  }

  const std::string& text_;
  std::deque<Node>& nodes_;
};

}  // namespace

namespace json {

// Parsing ends before building begins, so a syntax error anywhere in the text is reported ahead of
// a refused name.
std::unique_ptr<JQuorElement> BuildTree(const std::string& text, Strings strings) {
  std::deque<Node> nodes = Parser(text, strings).Parse();
  return Builder(text, nodes).Build();
}

}  // namespace json

int FromJson(const FromJsonOptions& options) {
  const std::string text = ReadInput(options.file);
  std::string xml;
  {
    const std::unique_ptr<JQuorElement> root =
        json::BuildTree(text, options.latin1 ? json::Strings::kBytes : json::Strings::kUtf8);
    // The tree is freed at the end of this block, before anything is written; `xml` holds all that
    // the output needs.
    root->Persist(&xml);
  }
  xml.push_back('\n');
  Output out;
  out.Put(xml);
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
