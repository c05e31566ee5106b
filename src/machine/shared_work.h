// Work shared out among threads: each takes the next task while any are
// left. A thread that cannot be started leaves its share to the others, so
// the work is done whatever the machine allows, on this thread alone at
// worst.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// A helper thread running work, started as every helper is: it takes no
// signal sent to the process, a termination or a key being the starting
// thread's to handle between its own steps (faults are still its own: a
// failing disk under a mapping). None where no thread, or no memory to keep
// one, can be had: the caller does the work itself then.
template <class Work>
std::optional<std::jthread> start_helper(Work&& work) {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&blocked, fault);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  std::optional<std::jthread> helper;
  try {
    helper.emplace(std::forward<Work>(work));
  } catch (...) {
    helper.reset();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return helper;
}

// task(thread, i) for every i in [0, tasks), by up to `threads` threads,
// this one among them as thread 0; the tasks are taken in order of i. Tasks
// must not throw (a helper's throw would end the program): whatever may
// fail is caught in the task and told through what it shares. Returns when
// every task is done.
template <class Task>
void share_tasks(int threads, long tasks, const Task& task) {
  std::atomic<long> next{0};
  const auto work = [&](int thread) {
    for (long i; (i = next++) < tasks;) task(thread, i);
  };
  std::vector<std::jthread> helpers;
  try {
    helpers.reserve(static_cast<size_t>(std::max(threads - 1, 0)));
  } catch (...) {
    threads = 1;  // no room to keep a helper: this thread does it all
  }
  for (int t = 1; t < threads && t < tasks; t++) {
    // A thread that cannot be had leaves its share to the others.
    std::optional<std::jthread> helper = start_helper([&work, t] { work(t); });
    if (!helper) break;
    helpers.push_back(std::move(*helper));
  }
  work(0);
}
