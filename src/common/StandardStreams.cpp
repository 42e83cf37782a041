#include "StandardStreams.h"

#include "Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace morvath {
namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0; }

} // namespace

StandardStreams::StandardStreams(const char* program)
    : source(program), outputWasClosed(isClosed(STDOUT_FILENO)) {
  // open() takes the lowest free number, so the closed ones are refilled in order.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (isClosed(fd) && ::open("/dev/null", O_RDWR) != fd)
      throw velda::Exception(source, "could not open /dev/null for a closed standard stream");
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void StandardStreams::requireReportWritten() const {
  std::cout.flush();
  if (outputWasClosed || !std::cout)
    throw velda::Exception(source, "could not write the report on standard output");
}

} // namespace morvath
