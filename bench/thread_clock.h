// Copyright 2026 The vesk Authors
//
// A clock of the calling thread's processor time, for benchmarks that time parts of one run.

#ifndef BENCH_THREAD_CLOCK_H_
#define BENCH_THREAD_CLOCK_H_

#include <time.h>

#include <chrono>

namespace vesk::bench {

/// The thread's processor time: a part's time stays its own when another process shares the core.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    static duration now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

}  // namespace vesk::bench

#endif  // BENCH_THREAD_CLOCK_H_
