#pragma once
// The player's process priority: high is nice -10, normal is nice 0.

namespace vindaro::shell {

constexpr int kHighPriorityNice = -10;
constexpr int kNormalPriorityNice = 0;

// Gives every thread of the process the nice value of `high` or normal
// priority. On Linux the nice value belongs to each thread, so the engine's
// streaming threads are set too; threads made later inherit it from the thread
// that makes them. A refusal (raising needs the right to) passes silently.
void SetProcessPriority(bool high);

}  // namespace vindaro::shell
