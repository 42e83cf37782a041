// The argument library: "@name value" words from the command line and argument files.
#pragma once

#include "Exception.h"

#include <charconv>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// The program-wide verbosity; every program linking this library defines it, "@verb" sets it.
extern int debug_level;

namespace args {

// The argument names a program declares, written without the leading "@".
class Argument_List {
public:
  Argument_List() = default;
  // Declares one name (a repeated name is ignored); returns the list so declarations chain.
  Argument_List& operator<<(const char* name);
  const std::set<std::string>& names() const { return declared; }

private:
  std::set<std::string> declared;
};

class Arguments_i;

// The store of named arguments read from the command line and from argument files.
// Each key holds its values in the order they were read; a key given without values holds
// exactly one empty value.
class Arguments {
public:
  // A usage error: its source is always "# Usage".
  class Exception : public velda::Exception {
  public:
    explicit Exception(std::string text) noexcept;
    ~Exception() noexcept override;
  };

  // Switches "@inQ88" and "@outQ88" turn these on for the whole process; nothing turns them off.
  static bool inQ88;
  static bool outQ88;

  // Reads argument files and the command line into the store; throws on the first error.
  Arguments(int argc, char** argv, const Argument_List& names, const std::string& usage);
  ~Arguments();
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  // -1 when the key never occurred, otherwise the number of its non-empty values.
  int count(const std::string& key) const;
  // The key's first value converted to T; defaultValue only when the key is absent and not
  // required. A number must be the whole value ("10abc", "1e1", "0x10", "" are refused for an
  // int), so that a mistyped value is refused rather than read as some other number.
  template <class T> T getValue(const std::string& key, bool required, const T& defaultValue) const;
  // 0 when the key has at least n non-empty values; throws the usage error otherwise.
  int check(const std::string& key, int n) const;
  // The key's first value; the empty string for a key given without values.
  const std::string& operator[](const std::string& key) const;
  // Refuses to go on unless "@develop" was given.
  void underDevelopment() const;

  friend std::istream& operator>>(std::istream& in, Arguments& store);

private:
  const std::string* firstValue(const std::string& key) const;
  // Formatted extraction of a number; the rest of the text behind the number is ignored.
  // Only "@verb" reads its value so, as it always has.
  template <class T> static bool convert(const std::string& text, T& number);
  // The whole text as a T: an optional sign and decimal digits for an integer, a decimal number
  // for a floating-point T, any text for a string.
  template <class T> static bool convertWhole(const std::string& text, T& number);
  // What a T must look like, in words, for the message that refuses a value.
  template <class T> static std::string kindInWords();
  static Exception invalidValue(const std::string& key, const std::string& value,
                                const std::string& expected);

  void checkVersionRequest(const std::vector<std::string>& words) const;
  std::string readFilesAndJoin(const std::vector<std::string>& words);
  void readFile(const std::string& name);
  void parse(const std::string& text);
  std::string startKey(const std::string& word, const std::string& unknownPrefix);
  void closeKey(const std::string& key);
  void applySwitches();

  std::unique_ptr<Arguments_i> record;
  std::multimap<std::string, std::string> entries;
};

// Reads the rest of the stream as one argument text into the store. A stream that fails before
// its end leaves the store unchanged; its state tells the caller.
std::istream& operator>>(std::istream& in, Arguments& store);

template <class T> bool Arguments::convert(const std::string& text, T& number) {
  std::istringstream digits(text);
  return static_cast<bool>(digits >> number);
}

template <class T> bool Arguments::convertWhole(const std::string& text, T& number) {
  if constexpr (std::is_same_v<T, std::string>) {
    number = text;
    return true;
  } else {
    // from_chars takes no "+", which a whole number may carry all the same.
    const bool plus = text.size() > 1 && text.front() == '+' && text[1] != '-';
    const char* const first = text.data() + (plus ? 1 : 0);
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last && first != last;
  }
}

template <class T> std::string Arguments::kindInWords() {
  if constexpr (std::is_integral_v<T>)
    return "a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  else
    return "a number";
}

template <class T>
T Arguments::getValue(const std::string& key, bool required, const T& defaultValue) const {
  const std::string* value = firstValue(key);
  if (value == nullptr) {
    if (required)
      throw Exception("Argument '" + key + "' is required.");
    return defaultValue;
  }
  T number{};
  if (!convertWhole(*value, number))
    throw invalidValue(key, *value, kindInWords<T>());
  return number;
}

// The first of `options` ("--help", "-h", "--version", ...) among the words of a command line,
// for the conventional requests that a program answers before it reads its arguments. The word
// behind "@f" names a file and is not looked at.
std::optional<std::string> requestedOption(int argc, char** argv,
                                           const std::set<std::string>& options);

} // namespace args
