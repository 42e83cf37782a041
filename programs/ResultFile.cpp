/*
 * Writes files through raw descriptors and turns system errors into exceptions that carry the
 * file's name. The three factories differ in how they open: locked keeps the contents, created
 * empties them, and draft writes to a neighbouring name that publish later renames. Each object
 * owns its descriptor and any unpublished draft, and the destructor releases both.
 */
#include "ResultFile.h"

#include "Exception.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvath {

namespace {

// The errors of the result files are the run's own.
const char* const source = "Morvath";

velda::Exception systemError(const std::string& what, int error) {
  return velda::Exception(source, what + ": " + std::strerror(error));
}

// O_CLOEXEC keeps the descriptor out of programs started by this process; an inherited one would
// hold the flock on after this process ends.
int openForWriting(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    throw systemError("could not create " + name, errno);
  }
  return fd;
}

// Devices and pipes have no length to set.
bool isRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

ResultFile ResultFile::locked(const std::string& name) {
  // Opened without O_TRUNC, since another run may be writing here. The object already owns the
  // descriptor, so a throw below closes it.
  ResultFile file(name, openForWriting(name, 0));
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      throw velda::Exception(source, "another run is writing in this folder (" + name +
                                         " is locked); wait for it or run in another folder");
    }
    throw systemError("could not lock " + name, errno);
  }
  return file;
}

ResultFile ResultFile::created(const std::string& name) {
  return ResultFile(name, openForWriting(name, O_TRUNC));
}

ResultFile ResultFile::draft(const std::string& name) {
  struct stat status {};
  // Asked now, because otherwise only the rename in publish would fail, after all the text was
  // written.
  if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    throw systemError("could not create " + name, EISDIR);
  }
  const std::string draftName = name + ".tmp";
  return ResultFile(name, openForWriting(draftName, O_TRUNC), draftName);
}

ResultFile::ResultFile(ResultFile&& other) noexcept
    : path(std::move(other.path)), draftPath(std::move(other.draftPath)), fd(other.fd),
      whole(other.whole) {
  // The source must own nothing, or its destructor would close the descriptor and delete the draft
  // now held here.
  other.fd = -1;
  other.draftPath.clear();
}

ResultFile::~ResultFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  if (!draftPath.empty()) {
    ::unlink(draftPath.c_str());
  }
}

void ResultFile::empty() {
  if (isRegularFile(fd) && ::ftruncate(fd, 0) != 0) {
    throw systemError("could not empty " + path, errno);
  }
  whole = 0;
}

void ResultFile::append(std::string_view text) {
  const std::string_view all = text;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write of zero bytes sets no errno and would loop forever, so it is reported as EIO.
    if (written <= 0) {
      failedWrite(written < 0 ? errno : EIO);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // Counted only once all the text is out: if 60 of 100 bytes are written and the rest fails,
  // whole still marks where the text began.
  whole += static_cast<off_t>(all.size());
}

void ResultFile::close() {
  const int descriptor = fd;
  // Given up before the call, so that the destructor does not close the same number again after an
  // error.
  fd = -1;
  if (::close(descriptor) != 0) {
    throw systemError("could not write " + path, errno);
  }
}

void ResultFile::publish() {
  close();
  if (::rename(draftPath.c_str(), path.c_str()) != 0) {
    throw systemError("could not write " + path, errno);
  }
  // Cleared only after the rename; if closing or renaming fails, the destructor still removes the
  // draft.
  draftPath.clear();
}

void ResultFile::failedWrite(int error) {
  if (isRegularFile(fd)) {
    // Best effort: when even this fails, the reason reported stays the write's.
    if (::ftruncate(fd, whole) == 0) {
      ::lseek(fd, whole, SEEK_SET);
    }
  }
  throw systemError("could not write " + path, error);
}

} // namespace morvath
