#pragma once

#include "Exception.h"

#include <istream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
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
  // required.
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
  template <class T> static bool convert(const std::string& text, T& number);
  static Exception invalidValue(const std::string& key, const std::string& value,
                                const char* typeName);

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

template <class T>
T Arguments::getValue(const std::string& key, bool required, const T& defaultValue) const {
  const std::string* value = firstValue(key);
  if (value == nullptr) {
    if (required)
      throw Exception("Argument '" + key + "' is required.");
    return defaultValue;
  }
  T number{};
  if (!convert(*value, number))
    throw invalidValue(key, *value, typeid(T).name());
  return number;
}

} // namespace args
