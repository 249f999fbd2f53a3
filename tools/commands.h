#ifndef QUORXML_TOOLS_COMMANDS_H_
#define QUORXML_TOOLS_COMMANDS_H_

// The commands of the tool. Each returns its exit code, or throws ToolError.

#include <string>

namespace quorxml::tool {

struct CheckOptions {
  std::string file = "-";
  bool strict = false;  // text after the root element is a failure
};
int Check(const CheckOptions& options);

struct ShowOptions {
  std::string file = "-";
};
int Show(const ShowOptions& options);

struct FmtOptions {
  std::string file = "-";
  bool in_place = false;
  bool check = false;
};
int Fmt(const FmtOptions& options);

struct GetOptions {
  std::string file;
  std::string path;
};
int Get(const GetOptions& options);

struct ToJsonOptions {
  std::string file = "-";
  bool latin1 = false;  // each byte is the character U+0000-U+00FF of its value
  bool pretty = false;
};
int ToJson(const ToJsonOptions& options);

struct FromJsonOptions {
  std::string file = "-";
  bool latin1 = false;  // each character U+0000-U+00FF is the byte of its value
};
int FromJson(const FromJsonOptions& options);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_COMMANDS_H_
