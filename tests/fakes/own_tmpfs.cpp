/*
 * Forks a child that mounts a size-limited tmpfs over the folder and runs the body there, while
 * the parent waits and turns the child's status into the result. The child enters its own mount
 * namespace before it mounts. A failed set-up comes back as one reserved exit code, which the
 * parent reads as nullopt.
 */
#include "fakes/own_tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr int kCannotMount = 77;

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a mount namespace of its own (inside a user namespace of its own when not root),
// private, so that the mount goes nowhere else.
bool EnterOwnMountNamespace() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel refuses an unprivileged gid_map write until setgroups is denied, so the order
    // matters.
    return WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

std::optional<int> RunOnOwnTmpfs(const std::string& folder, std::size_t bytes,
                                 const std::function<int()>& body) {
    // Output still buffered here would be copied by fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        const std::string options = "size=" + std::to_string(bytes);
        if (!EnterOwnMountNamespace() ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ::_exit(kCannotMount);
        }
        const int result = body();
        // A body that returns 77 itself is reported as 1, a failure and not a skip.
        std::fflush(nullptr);
        ::_exit(result == kCannotMount ? 1 : result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // A child killed by signal 9 gives 137.
    if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == kCannotMount) return std::nullopt;
    return WEXITSTATUS(status);
}
