#ifndef QUORXML_RESULT_H_
#define QUORXML_RESULT_H_

#include <exception>
#include <string>

// The exception through which the class library reports every failure that
// has a message: a name against the naming rule, a duplicate name, a name not
// found, malformed text.
//
// std::exception is a private base on purpose: a handler for std::exception
// does not receive a QuorResult, so callers catch it by its own type. The
// class is not exported: its members are inline, so every module that catches
// it has them, while the object thrown by the library answers what() through
// the library's own virtual table.
class QuorResult : private std::exception {
 public:
  explicit QuorResult(std::string message) : m_message(std::move(message)) {}
  QuorResult(const QuorResult& other) : std::exception(), m_message(other.m_message) {}
  virtual ~QuorResult() {}

  virtual const char* what() const noexcept override { return m_message.c_str(); }

 private:
  std::string m_message;
};

#endif  // QUORXML_RESULT_H_
