// Work shared out among threads: each takes the next task while any are
// left. A thread that cannot be started leaves its share to the others, so
// the work is done whatever the machine allows, on this thread alone at
// worst.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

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
  // The helpers take no signal sent to the process: a termination or a key
  // is this thread's to handle, between its own steps. Faults are still
  // their own (a failing disk under a mapping).
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&blocked, fault);
  std::vector<std::jthread> helpers;
  {
    // This thread's mask is as it was again however the starting ends.
    struct Masked {
      sigset_t before;
      explicit Masked(const sigset_t& blocked) { pthread_sigmask(SIG_BLOCK, &blocked, &before); }
      ~Masked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } masked(blocked);
    for (int t = 1; t < threads && t < tasks; t++) {
      // A thread that cannot be had, or the memory to keep it, leaves its
      // share to the others.
      try {
        helpers.emplace_back(work, t);
      } catch (...) {
        break;
      }
    }
  }
  work(0);
}
