#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace morvath {

// A result file written through its descriptor, so that a failed write names the system's reason
// and leaves the file as it was before that write. Every failure is thrown as velda::Exception
// under the program's name ("Morvath: could not write et.dat: No space left on device").
class ResultFile {
public:
  // Opens `name` for writing, created if missing but not emptied, and takes its exclusive
  // advisory lock (flock). The lock marks a run in progress: it is refused while another
  // process holds it, and it ends with the process, however that ends.
  static ResultFile locked(const std::string& name);
  // Creates `name`, or empties it when it exists.
  static ResultFile created(const std::string& name);
  // A file whose text appears under `name` only whole, at publish(): until then it is written
  // under a temporary name beside it, `name` + ".tmp", which goes when the object ends
  // unpublished. Refused when `name` is a directory, which the file could never replace.
  static ResultFile draft(const std::string& name);

  ResultFile(ResultFile&& other) noexcept;
  ResultFile& operator=(ResultFile&&) = delete;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ~ResultFile();

  const std::string& name() const { return path; }
  // Empties the file (a device such as /dev/null is left as it is).
  void empty();
  // Writes `text` whole at the end of what was written so far. When the system refuses part of
  // it, the file is cut back to where the text began before the error is thrown.
  void append(std::string_view text);
  // Closes the file; the lock, if any, goes with it. Throws when the system reports an error.
  void close();
  // Closes a draft and puts it in place under its name, replacing the file there.
  void publish();

private:
  ResultFile(std::string name, int descriptor, std::string draftName = {})
      : path(std::move(name)), draftPath(std::move(draftName)), fd(descriptor) {}
  [[noreturn]] void failedWrite(int error);

  std::string path;      // the name the file has, or will have when published
  std::string draftPath; // where a draft is written; empty for any other file
  int fd;
  off_t whole = 0; // the length of the text written whole so far
};

} // namespace morvath
