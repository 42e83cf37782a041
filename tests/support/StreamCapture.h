// A stream's output captured into a string for the tests.
#pragma once

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace testing_support {

// Sends what is written to a stream (std::cout, std::cerr) into a string while it lives.
class StreamCapture {
public:
  explicit StreamCapture(std::ostream& captured)
      : stream(captured), saved(captured.rdbuf(text.rdbuf())) {}
  ~StreamCapture() { stream.rdbuf(saved); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  std::string str() const { return text.str(); }

private:
  std::ostream& stream;
  std::ostringstream text;
  std::streambuf* saved;
};

} // namespace testing_support
