// Standard input, output and error made safe for a program that writes result files.
#pragma once

namespace morvath {

// Standard input, output and error as a program that writes result files needs them.
class StandardStreams {
public:
  // Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed: the files the run
  // opens would otherwise take their numbers, and whatever goes to standard error (GSL's notices
  // among it) would land in a result file. Ignores SIGPIPE, so that a reader that stops early makes
  // the report's writes fail instead of ending the run before its files are complete. `program`
  // names the program in its errors.
  explicit StandardStreams(const char* program);

  // Throws velda::Exception when the report has not reached standard output whole: a write
  // failed, or there was no standard output to begin with.
  void requireReportWritten() const;

private:
  const char* source;
  bool outputWasClosed = false;
};

} // namespace morvath
