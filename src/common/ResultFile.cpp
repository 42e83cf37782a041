/*
 * Writes files through raw descriptors and turns each failed system call it reports into a
 * velda::Exception naming the file. A ResultFile starts from one of three factories: one also
 * holds the folder's lock, one empties the file, one writes to a temporary name. Text then goes
 * through append(), which advances the length `whole` only after a complete write, so a failed one
 * can be cut back to it. A draft must end in one of the publish calls, which sync, close and
 * rename in that order; otherwise the destructor deletes it.
 */
#include "ResultFile.h"

#include "Exception.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace morvath {

namespace {

velda::Exception systemError(const char* source, const std::string& what, int error) {
  return velda::Exception(source, what + ": " + std::strerror(error));
}

velda::Exception notRegular(const char* source, const std::string& name) {
  return velda::Exception(source, name + " is not a regular file (a FIFO, a device or a folder); "
                                         "remove it or use another folder");
}

// The folder part of a name: "runs/et.dat" gives "runs", while a bare "et.dat" gives "." because
// open() refuses an empty path.
std::string folderOf(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(name).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Without O_NONBLOCK, opening a FIFO waits for a reader, for ever if none comes; with it, the
// open fails at once (ENXIO) or succeeds and fstat tells what was opened.
int openRegularForWriting(const char* source, const std::string& name, int flags) {
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    if (errno == ENXIO) {
      throw notRegular(source, name);
    }
    if (errno == ELOOP) { // a symlink: writing through it would replace a file elsewhere
      // O_NOFOLLOW has already refused the link; stat() follows it only to choose the message, so
      // a link to a device is reported as not regular.
      struct stat target {};
      if (::stat(name.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        throw notRegular(source, name);
      }
      throw velda::Exception(source, name + " is a symbolic link, which a run does not write "
                                            "through; remove it or use another folder");
    }
    throw systemError(source, "could not create " + name, errno);
  }
  struct stat status {};
  // A FIFO that has a reader, or a device, opens without error, so the type is checked on the
  // descriptor itself. Only then is O_NONBLOCK taken off again.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw notRegular(source, name);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Returns the descriptor that carries the lock: the caller must keep it open as long as the lock
// is needed, since closing it gives the lock up. LOCK_NB makes a held lock an immediate error
// instead of a wait.
int lockFolder(const char* source, const std::string& name) {
  const std::string folder = folderOf(name);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throw systemError(source, "could not open the folder " + folder, errno);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      throw velda::Exception(source, "another run is writing in the folder of " + name +
                                         " (it is locked); wait for it or run in another folder");
    }
    throw systemError(source, "could not lock the folder " + folder, error);
  }
  return fd;
}

// A rename is durable once the folder's own entries are on the disk.
void syncFolder(const char* source, const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
    }
    throw systemError(source, "could not make the folder " + folder + " durable", error);
  }
  ::close(fd);
}

// Devices have no length to set.
bool isRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

ResultFile ResultFile::locked(const std::string& name, const char* program) {
  // The lock comes before the file is opened, so a refused run does not even create it. Until the
  // object is returned, the catch block below is what releases the folder.
  const int folder = lockFolder(program, name);
  try {
    ResultFile file(name, program, openRegularForWriting(program, name, 0));
    file.folderFd = folder;
    return file;
  } catch (...) {
    ::close(folder);
    throw;
  }
}

ResultFile ResultFile::created(const std::string& name, const char* program) {
  return ResultFile(name, program, openRegularForWriting(program, name, O_TRUNC));
}

ResultFile ResultFile::draft(const std::string& name, const char* program) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw notRegular(program, name);
  }
  // A new file under the temporary name, never one reached through whatever stood there: the
  // old entry (a leftover draft, a symlink to somewhere else) goes, and O_EXCL | O_NOFOLLOW
  // refuse anything that takes its place meanwhile.
  const std::string draftName = name + ".tmp";
  if (::unlink(draftName.c_str()) != 0 && errno != ENOENT) {
    throw systemError(program, "could not create " + draftName, errno);
  }
  const int fd =
      ::open(draftName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw systemError(program, "could not create " + draftName, errno);
  }
  return ResultFile(name, program, fd, draftName);
}

// The source must give up both descriptors and the draft name, or its destructor would close files
// still in use and delete the draft. The explicit clear() is needed because a moved-from string
// has unspecified contents.
ResultFile::ResultFile(ResultFile&& other) noexcept
    : path(std::move(other.path)), draftPath(std::move(other.draftPath)), source(other.source),
      fd(other.fd), folderFd(other.folderFd), whole(other.whole) {
  other.fd = -1;
  other.folderFd = -1;
  other.draftPath.clear();
}

ResultFile::~ResultFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  if (!draftPath.empty()) {
    ::unlink(draftPath.c_str());
  }
  if (folderFd >= 0) {
    ::close(folderFd);
  }
}

void ResultFile::empty() {
  if (isRegularFile(fd) && ::ftruncate(fd, 0) != 0) {
    throw systemError(source, "could not empty " + path, errno);
  }
  whole = 0;
}

// write() may take only part of the text, so the loop goes on with the rest. With `whole` at 100
// and 50 bytes to write, a call that takes 30 followed by a full disk cuts the file back to 100;
// on success `whole` becomes 150.
void ResultFile::append(std::string_view text) {
  const std::string_view all = text;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write of 0 bytes sets no errno and would repeat for ever, so it is reported as EIO.
    if (written <= 0) {
      failedWrite(written < 0 ? errno : EIO);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  whole += static_cast<off_t>(all.size());
}

void ResultFile::sync() {
  if (::fsync(fd) != 0) {
    throw systemError(source, "could not write " + path, errno);
  }
}

void ResultFile::close() {
  const int descriptor = fd;
  // Cleared before closing, so that the destructor does not close the same number again when this
  // method throws.
  fd = -1;
  const int closed = ::close(descriptor);
  // Kept because closing the folder below may change errno; the lock is released even when closing
  // the file failed.
  const int error = errno;
  if (folderFd >= 0) {
    ::close(folderFd);
    folderFd = -1;
  }
  if (closed != 0) {
    throw systemError(source, "could not write " + path, error);
  }
}

void ResultFile::publish() {
  sync();
  close();
  if (::rename(draftPath.c_str(), path.c_str()) != 0) {
    throw systemError(source, "could not write " + path, errno);
  }
  // Cleared only after the rename succeeded: until then the destructor still removes the draft. If
  // syncFolder() throws, the new file already stands under its name.
  draftPath.clear();
  syncFolder(source, folderOf(path));
}

void ResultFile::publishKeepingPrevious(const std::string& previousName) {
  sync();
  close();
  // ENOENT is accepted because on a first publication there is no earlier file to keep. If the
  // second rename fails, the earlier file remains under `previousName`.
  if (::rename(path.c_str(), previousName.c_str()) != 0 && errno != ENOENT) {
    throw systemError(source, "could not keep " + path + " as " + previousName, errno);
  }
  if (::rename(draftPath.c_str(), path.c_str()) != 0) {
    throw systemError(source, "could not write " + path, errno);
  }
  draftPath.clear();
  syncFolder(source, folderOf(path));
}

void ResultFile::keepFirst(off_t length) {
  struct stat status {};
  // Checked first because ftruncate() would lengthen a shorter file with zero bytes instead of
  // failing.
  if (::fstat(fd, &status) != 0 || status.st_size < length) {
    throw velda::Exception(source, path + " is shorter than " + std::to_string(length) + " bytes");
  }
  // Cutting does not move the write position, hence the lseek(): without it the next append()
  // would write at the old offset, which is 0 in a file just opened by locked().
  if (::ftruncate(fd, length) != 0 || ::lseek(fd, length, SEEK_SET) != length) {
    throw systemError(source, "could not cut " + path + " back", errno);
  }
  whole = length;
}

// The error_code overload keeps a failed lookup from throwing; a missing name has a status for
// which exists() is false.
bool isOtherThanRegularFile(const std::filesystem::path& name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// The error comes in as a value because the calls that cut the file back may change errno. Both
// length and position return to `whole`, so a later append() would continue right behind the last
// complete text.
void ResultFile::failedWrite(int error) {
  if (isRegularFile(fd)) {
    // Best effort: when even this fails, the reason reported stays the write's.
    if (::ftruncate(fd, whole) == 0) {
      ::lseek(fd, whole, SEEK_SET);
    }
  }
  throw systemError(source, "could not write " + path, error);
}

} // namespace morvath
