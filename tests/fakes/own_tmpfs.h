#pragma once
// A real, small file system for the tests of full disks: a tmpfs of its own, mounted in a child
// process with a mount namespace of its own (so that nobody else ever sees it), where the test's
// body runs and reports through its exit code. Needs root or unprivileged user namespaces.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Runs body in a child process with a tmpfs of `bytes` mounted on the existing folder; the
// child's exit code (body's result, 0 for success; its messages go to standard error). nullopt
// when this system does not let the test mount one: the test is then skipped.
std::optional<int> RunOnOwnTmpfs(const std::string& folder, std::size_t bytes,
                                 const std::function<int()>& body);
