/*
 * Runs a program in a forked child under set conditions and hands back its exit status, ending
 * signal and output. startProcess forks, and the child sets up its streams, folder, environment,
 * limits and user before it becomes the program. Output goes to files in a temporary folder that
 * the StartedProcess shares with its copies, so no pipe has to be drained while the child runs.
 * finishProcess then polls for the end, enforces the deadlines and reads those files back.
 */
#include "Process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

// mkdtemp replaces the X's in place, so the folder's real name is known only after the call.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvath-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  root = pattern;
}

// A test may have taken permissions off the folder, and without them its owner could not delete
// the entries. The error_code overloads keep a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

namespace {

// Points descriptor fd (1 or 2) where `stream` says; `captured` is the file given.
bool redirect(int fd, Stream stream, const std::string& capture) {
  switch (stream) {
  case Stream::captured: {
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return file >= 0 && dup2(file, fd) == fd && close(file) == 0;
  }
  case Stream::closed:
    return close(fd) == 0;
  case Stream::full: {
    const int full = open("/dev/full", O_WRONLY);
    return full >= 0 && dup2(full, fd) == fd && close(full) == 0;
  }
  case Stream::pipeWithoutReader: {
    int ends[2];
    return pipe(ends) == 0 && close(ends[0]) == 0 && dup2(ends[1], fd) == fd && close(ends[1]) == 0;
  }
  }
  return false;
}

// Runs in the forked child and never returns. It leaves through _exit, so the parent's copied
// stdio buffers are not flushed twice and its temporary folder is not removed. Status 126 means
// the set-up failed, 127 that execv did.
[[noreturn]] void execChild(const std::filesystem::path& executable,
                            const std::vector<std::string>& argv, const ProcessOptions& options,
                            const std::string& outFile, const std::string& errFile) {
  const int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || !redirect(1, options.standardOutput, outFile) ||
      !redirect(2, options.standardError, errFile))
    _exit(126);
  // A relative executable path is resolved from here on against workDir.
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
    _exit(126);
  for (const auto& [name, value] : options.environment) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // The limit covers regular files, captured output among them. Soft and hard limits are equal, so
  // an unprivileged child cannot raise it again.
  if (options.fileSizeLimit) {
    const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                       static_cast<rlim_t>(*options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      _exit(126);
  }
  if (options.openFileLimit) {
    const rlimit limit{static_cast<rlim_t>(*options.openFileLimit),
                       static_cast<rlim_t>(*options.openFileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
      _exit(126);
  }
  const uid_t nobody = 65534;
  // Groups go first: after setuid the process may no longer change them.
  if (options.withoutRootPrivileges && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
    _exit(126);
  if (options.processLimit) {
    const rlimit limit{static_cast<rlim_t>(*options.processLimit),
                       static_cast<rlim_t>(*options.processLimit)};
    // Far above the ids of real users, and one per process.
    const auto ownUser = static_cast<uid_t>(1'000'000'000 + getpid());
    if (setrlimit(RLIMIT_NPROC, &limit) != 0 ||
        (geteuid() == 0 &&
         (setgroups(0, nullptr) != 0 || setgid(ownUser) != 0 || setuid(ownUser) != 0)))
      _exit(126);
  }
  std::vector<char*> args;
  for (const std::string& word : argv)
    args.push_back(const_cast<char*>(word.c_str()));
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  execv(executable.c_str(), args.data());
  _exit(127);
}

std::string outFile(const TempDir& streams) { return (streams.path() / "stdout").string(); }
std::string errFile(const TempDir& streams) { return (streams.path() / "stderr").string(); }

} // namespace

StartedProcess startProcess(const std::filesystem::path& executable,
                            const std::vector<std::string>& argv, const ProcessOptions& options) {
  StartedProcess process;
  process.options = options;
  process.streams = std::make_shared<TempDir>();
  // Taken before the fork, so time the test spends before finishProcess counts towards the
  // timeout.
  process.start = std::chrono::steady_clock::now();
  process.pid = fork();
  if (process.pid < 0)
    throw std::runtime_error("fork failed");
  if (process.pid == 0)
    execChild(executable, argv, options, outFile(*process.streams), errFile(*process.streams));
  return process;
}

// Call it once per process, since waitpid reaps the child.
ProcessResult finishProcess(const StartedProcess& process, int signal) {
  const ProcessOptions& options = process.options;
  if (signal != 0)
    kill(process.pid, signal);
  ProcessResult result;
  bool terminated = false;
  int status = 0;
  while (waitpid(process.pid, &status, WNOHANG) == 0) {
    const auto elapsed = std::chrono::steady_clock::now() - process.start;
    if (options.terminateAfter && !terminated && elapsed >= *options.terminateAfter) {
      kill(process.pid, SIGTERM);
      terminated = true;
    }
    // With terminateAfter at 1 s and timeout at 60 s, a child that ignores SIGTERM is killed at 60
    // s and reports both timedOut and SIGKILL.
    if (elapsed >= options.timeout) {
      kill(process.pid, SIGKILL);
      waitpid(process.pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  // A stream that was not captured has no file here and gives an empty string.
  result.out = readFile(outFile(*process.streams));
  result.err = readFile(errFile(*process.streams));
  return result;
}

ProcessResult runProcess(const std::filesystem::path& executable,
                         const std::vector<std::string>& argv, const ProcessOptions& options) {
  return finishProcess(startProcess(executable, argv, options));
}

} // namespace testing_support
