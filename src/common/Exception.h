// velda::Exception, the one error type of both programs.
#pragma once

#include <exception>
#include <string>

namespace velda {

// The one error type of the program. Its text names who reports the error:
// what() is the source name, ": " and the message.
class Exception : public std::exception {
public:
  Exception(std::string source, std::string text) noexcept;
  ~Exception() noexcept override;
  const char* what() const noexcept override;

private:
  std::string message;
};

} // namespace velda
