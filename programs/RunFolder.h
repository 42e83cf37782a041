// The folder a run's files go into (the current one or -o's), and the names its files go by.
#pragma once

#include <filesystem>
#include <string>

namespace morvath {

// The folder a run's files go into: the current folder, or one named with -o.
class RunFolder {
public:
  // The folder `path` (empty: the current one), made when missing. Only the folder itself is
  // made, not a missing parent: a mistyped path is refused rather than built (velda::Exception).
  static RunFolder made(const std::filesystem::path& path);
  // The folder of a run to continue, which must exist.
  static RunFolder existing(const std::filesystem::path& path);

  // The name under which a file of the run is opened and named in messages: the bare name in
  // the current folder, so that its messages stay as they were, else the folder's path and it.
  std::string file(const char* name) const;
  const std::filesystem::path& path() const { return folder; }
  // The folder as messages name it: "." for the current one.
  std::string name() const { return folder.empty() ? std::string(".") : folder.string(); }

private:
  explicit RunFolder(std::filesystem::path path) : folder(std::move(path)) {}
  std::filesystem::path folder;
};

} // namespace morvath
