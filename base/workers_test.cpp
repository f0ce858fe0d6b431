#include "base/workers.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/processors.h"

namespace base {
namespace {

// Pools of every size a process may end up with, down to none at all.
class WorkersTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(WorkersTest, RunsEveryPieceOnce) {
  Workers pool(GetParam());
  EXPECT_EQ(pool.Count(), GetParam() + 1);
  for (const size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    pool.ForEach(count, [&](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << i;
  }
}

TEST_P(WorkersTest, NestedWorkNeverDeadlocks) {
  // A batch of inputs, each splitting its work again, and tasks started
  // and waited for inside pieces: with every thread busy in the outer
  // batch, the inner work is run by the threads that wait for it.
  Workers pool(GetParam());
  std::atomic<long> sum{0};
  pool.ForEach(8, [&](size_t outer) {
    Task<long> side = pool.Start([outer] { return static_cast<long>(outer); });
    pool.ForEach(8, [&](size_t inner) {
      pool.ForEach(4, [&](size_t) { sum += static_cast<long>(inner); });
    });
    sum += side.Wait() * 1000;
  });
  EXPECT_EQ(sum, 8 * 4 * 28 + 28 * 1000);
}

TEST_P(WorkersTest, ExceptionsReachTheCaller) {
  Workers pool(GetParam());
  EXPECT_THROW(pool.ForEach(100,
                            [](size_t i) {
                              if (i == 37) throw std::bad_alloc();
                            }),
               std::bad_alloc);
  EXPECT_THROW(pool.ForEach(1, [](size_t) { throw std::runtime_error("x"); }),
               std::runtime_error);
  Task<int> task = pool.Start([]() -> int { throw std::bad_alloc(); });
  EXPECT_THROW(task.Wait(), std::bad_alloc);
  // The pool is still whole afterwards.
  std::atomic<int> runs{0};
  pool.ForEach(50, [&](size_t) { ++runs; });
  EXPECT_EQ(runs, 50);
}

TEST_P(WorkersTest, AFailedPieceStopsPiecesNotYetBegun) {
  Workers pool(GetParam());
  std::atomic<int> begun{0};
  EXPECT_THROW(pool.ForEach(10000,
                            [&](size_t) {
                              ++begun;
                              throw std::runtime_error("stop");
                            }),
               std::runtime_error);
  EXPECT_LE(begun, static_cast<int>(pool.Count()));
}

TEST_P(WorkersTest, TasksGiveTheirResults) {
  Workers pool(GetParam());
  std::vector<Task<std::string>> tasks;
  for (int i = 0; i < 20; ++i) {
    tasks.push_back(pool.Start([i] { return std::to_string(i); }));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tasks[i].Wait(), std::to_string(i));
  int ran = 0;
  {
    // Dropped unwaited, a task still ends before what it uses goes.
    Task<void> dropped = pool.Start([&ran] { ran = 1; });
  }
  EXPECT_EQ(ran, 1);
}

// Work that its starter needs at once goes to a free worker, not to the
// starter by a race; with no worker it runs on the starter.
TEST_P(WorkersTest, WorkJustStartedGoesToAFreeWorker) {
  Workers pool(GetParam());
  const std::thread::id here = std::this_thread::get_id();
  for (int i = 0; i < 20; ++i) {
    Task<std::thread::id> task =
        pool.Start([] { return std::this_thread::get_id(); });
    task.RunUnlessBegunWithin(std::chrono::seconds(5));
    if (GetParam() == 0) {
      ASSERT_EQ(task.Wait(), here);
    } else {
      ASSERT_NE(task.Wait(), here);
    }
  }
}

// Work that its starter ran itself, every worker being busy, lets go of
// what it captured at once (a run of a part, some hundreds of kilobytes),
// rather than when a worker comes by the queue.
TEST_P(WorkersTest, WorkRunByItsStarterLetsGoOfItsCaptures) {
  Workers pool(GetParam());
  std::atomic<bool> release{false};
  std::vector<Task<void>> busy;
  for (unsigned i = 0; i < GetParam(); ++i) {
    busy.push_back(pool.Start([&release] {
      while (!release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }
  // Every worker has taken a busy task before the others are started.
  for (Task<void>& task : busy) {
    while (!task.Begun())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto token = std::make_shared<int>(0);
  for (int i = 0; i < 100; ++i) {
    Task<int> task = pool.Start([token] { return *token; });
    EXPECT_EQ(task.Wait(), 0);
  }
  EXPECT_EQ(token.use_count(), 1);
  release = true;
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorkersTest,
                         ::testing::Values(0u, 1u, 3u, 15u));

TEST(SharedWorkers, CountFollowsTheUsableProcessors) {
  const unsigned processors = std::min(UsableProcessors(), kMaxWorkers);
  EXPECT_EQ(WorkerCount(), processors);
  std::vector<std::atomic<int>> runs(64);
  ForEach(runs.size(), [&](size_t i) { ++runs[i]; });
  EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0), 64);
}

TEST(Thread, RunsItsJobAndRethrows) {
  std::thread::id ran_on;
  Thread thread([&ran_on] { ran_on = std::this_thread::get_id(); });
  thread.Join();
  EXPECT_TRUE(thread.Started());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  Thread failing([] { throw std::bad_alloc(); });
  EXPECT_THROW(failing.Join(), std::bad_alloc);
}

#ifndef _WIN32
// A user allowed no further process or thread: the pool starts none and
// runs everything on the caller, and the busy thread runs its job in place.
// (Windows has no such per-user limit to set.)
TEST(Workers, NoThreadsGrantedFallsBackToTheCaller) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to become a user with a thread limit";
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit one{1, 1};
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &one) != 0) {
      ::_exit(10);
    }
    Workers pool(4);
    if (pool.Count() != 1) ::_exit(11);
    std::atomic<int> runs{0};
    pool.ForEach(100, [&](size_t) { ++runs; });
    if (runs != 100) ::_exit(12);
    if (pool.Start([] { return 5; }).Wait() != 5) ::_exit(13);
    int ran = 0;
    Thread busy([&ran] { ran = 1; });
    if (busy.Started() || ran != 1) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace base

namespace base {
namespace {

// Inside a OneThreadScope every piece and task runs on the thread itself,
// nested ones too, and the thread counts as the only worker.
TEST(OneThreadScopeTest, WorkStaysOnTheThread) {
  std::vector<std::thread::id> ran(64);
  const std::thread::id self = std::this_thread::get_id();
  {
    OneThreadScope scope;
    EXPECT_EQ(WorkerCount(), 1u);
    ForEach(8, [&](size_t i) {
      ForEach(8,
              [&](size_t j) { ran[i * 8 + j] = std::this_thread::get_id(); });
    });
    Task<std::thread::id> task =
        Workers::Shared().Start([] { return std::this_thread::get_id(); });
    EXPECT_EQ(task.Wait(), self);
  }
  for (const std::thread::id id : ran) EXPECT_EQ(id, self);
  EXPECT_EQ(WorkerCount(), Workers::Shared().Count());
}

}  // namespace
}  // namespace base
