// Result files written whole or not at all, under the run folder's lock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace morvath {

// A result file written through its descriptor, so that a failed write names the system's reason
// and leaves the file as it was before that write. Every failure is thrown as velda::Exception
// under the name of the program that writes the file ("Morvath: could not write et.dat: No space
// left on device"). A result file is a regular file: any other kind of file under its name (a
// FIFO, a device, a folder) is refused before it is opened for writing, so that nothing waits on
// a pipe nobody reads or writes rows into a device. Nor is a symbolic link under its name
// followed: it is refused, so that a run never replaces a file outside its folder.
class ResultFile {
public:
  // Takes the folder holding `name` for this process: an exclusive advisory lock (flock) on the
  // folder itself, which no removal or renaming of the files in it defeats. Then opens `name`
  // for writing, created if missing but not emptied. The lock marks a run in progress: it is
  // refused while another process holds it, and it ends with the process, however that ends.
  static ResultFile locked(const std::string& name, const char* program = "Morvath");
  // Creates `name`, or empties it when it exists.
  static ResultFile created(const std::string& name, const char* program = "Morvath");
  // A file whose text appears under `name` only whole, at publish(): until then it is written
  // under a temporary name beside it, `name` + ".tmp", which goes when the object ends
  // unpublished. The temporary is always a new file: whatever stood under its name (a symlink
  // among others) is removed, never opened. Refused when `name` is not a regular file, which the
  // file would replace unasked (or, a folder, could never replace).
  static ResultFile draft(const std::string& name, const char* program = "Morvath");

  ResultFile(ResultFile&& other) noexcept;
  ResultFile& operator=(ResultFile&&) = delete;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ~ResultFile();

  const std::string& name() const { return path; }
  // The length of the text written whole so far.
  off_t written() const { return whole; }
  // Empties the file (a device such as /dev/null is left as it is).
  void empty();
  // Writes `text` whole at the end of what was written so far. When the system refuses part of
  // it, the file is cut back to where the text began before the error is thrown.
  void append(std::string_view text);
  // Makes what was written so far durable: it survives a power loss from now on (fsync).
  void sync();
  // Closes the file; the folder's lock, if any, goes with it. Throws when the system reports an
  // error.
  void close();
  // Puts a draft in place under its name, replacing the file there, durably: the text reaches
  // the disk before the rename and the rename before publish returns, so that after a power
  // loss the name holds the old file or the whole new one, never an empty one.
  void publish();
  // The same, but the file under `name` is first renamed to `previousName`, replacing what stood
  // there: at every moment one of the two names holds a whole file.
  void publishKeepingPrevious(const std::string& previousName);
  // Keeps the file's first `length` bytes and goes on writing behind them: what a continued run
  // wrote after its checkpoint goes. Throws when the file is shorter.
  void keepFirst(off_t length);

private:
  ResultFile(std::string name, const char* program, int descriptor, std::string draftName = {})
      : path(std::move(name)), draftPath(std::move(draftName)), source(program), fd(descriptor) {}
  [[noreturn]] void failedWrite(int error);

  std::string path;      // the name the file has, or will have when published
  std::string draftPath; // where a draft is written; empty for any other file
  const char* source;    // the program that writes the file, named in its errors
  int fd;
  int folderFd = -1; // the locked folder, for a locked file
  off_t whole = 0;   // the length of the text written whole so far
};

// Whether something other than a regular file (a FIFO, a device, a folder) stands under `name`,
// followed through symlinks; false when nothing does. For the readers of a run's files, which
// would wait for ever on a FIFO without a writer.
bool isOtherThanRegularFile(const std::filesystem::path& name);

} // namespace morvath
