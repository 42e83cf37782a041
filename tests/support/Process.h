// Temporary folders and child processes for the tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return root; }

private:
  std::filesystem::path root;
};

struct ProcessResult {
  int exitStatus = -1; // -1 unless the process exited normally
  int signal = 0;      // the signal that ended it, 0 if none
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Where the child's standard output or error goes.
enum class Stream {
  captured,          // into ProcessResult::out or err
  closed,            // the descriptor is closed
  full,              // /dev/full: every write fails with "No space left on device"
  pipeWithoutReader, // a pipe whose reading end is closed: writes fail with EPIPE (or SIGPIPE)
};

struct ProcessOptions {
  std::filesystem::path workDir;
  // Environment changes for the child: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::chrono::milliseconds timeout{60000}; // killed after this, and reported as timed out
  std::optional<std::chrono::milliseconds> terminateAfter; // SIGTERM after this long
  // Run as the unprivileged user "nobody" when the tests run as root, so that file
  // permissions apply to the child as they would to a user.
  bool withoutRootPrivileges = false;
  Stream standardOutput = Stream::captured;
  Stream standardError = Stream::captured;
  std::optional<long> fileSizeLimit{}; // bytes, as `ulimit -f` sets it
  std::optional<long> openFileLimit{}; // descriptors, as `ulimit -n` sets it
  // Processes and threads of the child's user, as `ulimit -u` sets it. The limit does not bind
  // root, so a child of root runs under a user id of its own, which has no other processes.
  std::optional<long> processLimit{};
};

// A child process started by startProcess; ended and collected by finishProcess.
struct StartedProcess {
  pid_t pid = -1;
  ProcessOptions options;
  std::chrono::steady_clock::time_point start;
  std::shared_ptr<TempDir> streams; // where its standard output and error are collected
};

// Runs an executable with the given argument vector (argv[0] included), collecting its
// standard output and error in files outside the work directory.
ProcessResult runProcess(const std::filesystem::path& executable,
                         const std::vector<std::string>& argv, const ProcessOptions& options);

// The same in two steps, for a test that acts while the child runs.
StartedProcess startProcess(const std::filesystem::path& executable,
                            const std::vector<std::string>& argv, const ProcessOptions& options);
// Sends `signal` (none when 0) and waits for the end, within the options' timeout.
ProcessResult finishProcess(const StartedProcess& process, int signal = 0);

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& content);

} // namespace testing_support
