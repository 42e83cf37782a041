#include "Exception.h"

namespace velda {

Exception::Exception(std::string source, std::string message) noexcept
    : message(std::move(source) + ": " + std::move(message)) {}

Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept { return message.c_str(); }

} // namespace velda
