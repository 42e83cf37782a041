/*
 * The source and text are joined once, at construction, so what() only hands out the stored
 * string.
 */
#include "Exception.h"

namespace velda {

Exception::Exception(std::string source, std::string text) noexcept
    : message(std::move(source) + ": " + std::move(text)) {}

Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept { return message.c_str(); }

} // namespace velda
