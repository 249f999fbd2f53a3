#ifndef QUORXML_TOOLS_COMMANDS_H_
#define QUORXML_TOOLS_COMMANDS_H_

// The commands of the tool. Each returns its exit code, or throws ToolError.

#include <string>

#include "tools/io.h"

namespace quorxml::tool {

struct CheckOptions {
  std::string file = "-";
  bool strict = false;  // each warning is a failure
};
int Check(const CheckOptions& options);

struct ShowOptions {
  std::string file = "-";
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Show(const ShowOptions& options);

// The commands that rewrite a file in place wait this many seconds at most
// for another run to release the file's lock.
struct FmtOptions {
  std::string file = "-";
  bool in_place = false;
  double lock_timeout = kDefaultLockTimeout;
  bool check = false;
  bool force = false;  // rewrite in place even what loses part of the text
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Fmt(const FmtOptions& options);

struct GetOptions {
  std::string file;
  std::string path;
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Get(const GetOptions& options);

struct ToJsonOptions {
  std::string file = "-";
  bool latin1 = false;  // each byte is the character U+0000-U+00FF of its value
  bool pretty = false;
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int ToJson(const ToJsonOptions& options);

struct FromJsonOptions {
  std::string file = "-";
  bool latin1 = false;  // each character U+0000-U+00FF is the byte of its value
};
int FromJson(const FromJsonOptions& options);

// The commands that change a text write it back like fmt --in-place; FILE
// "-" reads standard input and writes the result to standard output.
struct SetOptions {
  std::string file;
  double lock_timeout = kDefaultLockTimeout;
  std::string path;
  std::string value;
  bool create = false;  // add the elements missing on the way
  bool force = false;
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Set(const SetOptions& options);

struct DelOptions {
  std::string file;
  double lock_timeout = kDefaultLockTimeout;
  std::string path;
  bool force = false;
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Del(const DelOptions& options);

struct EditOptions {
  std::string file;
  std::string apply;  // a kept edit's JSON, written to the file instead of running the editor
  double lock_timeout = kDefaultLockTimeout;
  bool latin1 = false;
  bool force = false;
  bool strict = false;  // what the tree does not hold of the text is a failure
};
int Edit(const EditOptions& options);

// Exit 0: the same trees; 1: they differ; 2: trouble.
struct DiffOptions {
  std::string a, b;
  bool strict = false;
};
int Diff(const DiffOptions& options);

// Writes the canonical text of the largest tree that the text holds intact
// and lists on standard error what had to be dropped. Exit 0: nothing was
// dropped; 1: something was, or no element could be read at all.
struct RecoverOptions {
  std::string file = "-";
};
int Recover(const RecoverOptions& options);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_COMMANDS_H_
