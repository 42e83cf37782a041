/*
 * Settles which folder a run uses, creating it for a new run or requiring it for a continued one,
 * and builds file names from it.
 */
#include "RunFolder.h"

#include "Exception.h"
#include "RunWords.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace morvath {

RunFolder RunFolder::made(const std::filesystem::path& path) {
  if (path.empty())
    return RunFolder(path);
  // An existing name is no error yet; if it is a plain file, the directory test below refuses it.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    const int error = errno;
    throw velda::Exception(simulatorName, "could not make the folder " + path.string() + ": " +
                                              std::strerror(error) +
                                              (error == ENOENT ? " (its parent is missing)" : ""));
  }
  // With an error code the test returns false instead of throwing a filesystem error, so failures
  // also end as velda::Exception.
  std::error_code error;
  if (!std::filesystem::is_directory(path, error))
    throw velda::Exception(simulatorName, path.string() + " is not a folder");
  return RunFolder(path);
}

RunFolder RunFolder::existing(const std::filesystem::path& path) {
  std::error_code error;
  if (!path.empty() && !std::filesystem::is_directory(path, error))
    throw velda::Exception(simulatorName,
                           "there is no folder " + path.string() + ", so no run to continue there");
  return RunFolder(path);
}

std::string RunFolder::file(const char* name) const {
  return folder.empty() ? std::string(name) : (folder / name).string();
}

} // namespace morvath
