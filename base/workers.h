#pragma once

// The one way this program runs work in parallel. Every parallel use goes
// through the shared pool below; nothing outside base/ starts a thread.
//
// The pool has a thread fewer than the processors this process may use (at
// most kMaxWorkers): the thread that hands out work runs pieces of it too.
// Threads the system refuses are simply not there, down to none, and then
// all work runs on the calling thread. A thread that waits for work never
// waits for a piece nobody has begun: it runs that piece itself, so work
// that hands out work of its own (a batch of inputs whose parsers split
// their parts again) cannot deadlock however few threads there are.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace base {

// The most pieces the shared pool runs at once.
inline constexpr unsigned kMaxWorkers = 16;

namespace internal {

// Pieces 0..count-1 of one piece of work, taken by whichever thread comes
// first.
class Batch {
 public:
  Batch(size_t count, std::function<void(size_t)> piece)
      : count_(count), piece_(std::move(piece)) {}

  // Runs pieces nobody has taken until none is left.
  void RunPieces();
  // The same once no thread has taken the first piece within `patience`.
  void RunPiecesUnlessTakenWithin(std::chrono::microseconds patience);
  // Runs what is left, then waits for the pieces other threads run. The
  // first exception a piece threw is rethrown; once one has been thrown,
  // pieces not yet begun are skipped.
  void Wait();
  bool Exhausted() const;
  bool Begun() const;
  bool Ended() const;

 private:
  const size_t count_;
  const std::function<void(size_t)> piece_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  size_t next_ = 0;           // guarded by mutex_
  size_t done_ = 0;           // guarded by mutex_
  std::exception_ptr error_;  // guarded by mutex_
};

}  // namespace internal

namespace internal {
// True on a thread inside a OneThreadScope.
bool OnOneThread();
}  // namespace internal

// While one lives, the work its thread hands out (ForEach, Start) runs on
// that thread alone, and Count() is 1 there: for a batch that already has
// one lane of its own on every processor, whose inputs' parsers would
// otherwise queue pieces for threads that are all busy with other lanes.
class OneThreadScope {
 public:
  OneThreadScope();
  ~OneThreadScope();
  OneThreadScope(const OneThreadScope&) = delete;
  OneThreadScope& operator=(const OneThreadScope&) = delete;
};

template <typename Result>
class Task;

class Workers {
 public:
  // The pool of the whole process. Its threads start when work is first
  // handed to them, so a run whose work is too small to split starts none.
  static Workers& Shared();

  // A pool of its own that tries to start `threads` threads.
  explicit Workers(unsigned threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads that run pieces at once: those the pool has, and the
  // caller. Work is worth splitting into at most this many pieces.
  // Before the shared pool's threads have started, those it will try to
  // start; 1 inside a OneThreadScope.
  unsigned Count() const {
    return internal::OnOneThread() ? 1 : count_.load(std::memory_order_acquire);
  }

  // Runs piece(0) to piece(count - 1) on the pool and the calling thread
  // and returns when every piece has ended; rethrows the first exception a
  // piece threw.
  void ForEach(size_t count, const std::function<void(size_t)>& piece);

  // Starts `work` on the pool; Task::Wait gives its result. A task that no
  // thread has begun by then runs on the waiting thread.
  template <typename Work>
  Task<std::invoke_result_t<Work>> Start(Work work);

 private:
  struct Lazily {};
  Workers(unsigned threads, Lazily);
  // Starts the threads once; from then on threads_ stays as it is.
  void StartThreads();
  void Submit(const std::shared_ptr<internal::Batch>& batch, size_t helpers);
  void Serve();
  bool StartThread();

  unsigned wanted_ = 0;
  std::once_flag started_;
  std::atomic<unsigned> count_{1};

#ifdef _WIN32
  std::vector<std::thread> threads_;
#else
  std::vector<pthread_t> threads_;
#endif
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<internal::Batch>> queue_;  // guarded by mutex_
  bool stopping_ = false;                               // guarded by mutex_
};

// The result of work started on the pool. Destroying a task waits for it.
template <typename Result>
class Task {
 public:
  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    Finish();
    state_ = std::move(other.state_);
    queued_ = other.queued_;
    return *this;
  }
  ~Task() { Finish(); }

  // A task whose result is already there.
  template <typename Value>
  static Task Done(Value value) {
    Task task;
    task.state_ =
        std::make_shared<State>([&value] { return std::move(value); });
    task.state_->batch.RunPieces();
    return task;
  }

  // Waits for the work (running it here if nobody has begun it) and gives
  // its result, or rethrows what it threw. Call it once.
  Result Wait() {
    std::shared_ptr<State> state = std::move(state_);
    state->batch.Wait();
    if constexpr (!std::is_void_v<Result>) return std::move(*state->result);
  }

  // The same for any number of threads at once, the result staying here.
  template <typename R = Result>
  requires(!std::is_void_v<R>) const R& Get() const {
    state_->batch.Wait();
    return *state_->result;
  }

  // Runs the work here unless a thread has begun it; what it throws is
  // kept for Wait. Whoever polls for what the work makes calls this first,
  // so that the work cannot sit queued behind the poller.
  void RunIfNotBegun() const { state_->batch.RunPieces(); }

  // The same after giving a worker `patience` to begin it: for a thread
  // that has just started the work and needs it at once. A worker that is
  // free takes it within microseconds; when none has by then, all are
  // busy, and the work runs here.
  void RunUnlessBegunWithin(std::chrono::microseconds patience) const {
    if (queued_) {
      state_->batch.RunPiecesUnlessTakenWithin(patience);
    } else {
      state_->batch.RunPieces();  // a pool without threads
    }
  }

  // Whether a thread has taken the work, and whether it has ended.
  bool Begun() const { return state_->batch.Begun(); }
  bool Ready() const { return state_->batch.Ended(); }

  bool Valid() const { return state_ != nullptr; }

 private:
  friend class Workers;
  struct State {
    template <typename Work>
    // What the work captured goes once it has run, not when the last
    // holder of the state lets go of it (a pool's queue may hold it a
    // while).
    explicit State(Work work)
        : batch(1, [this, work = std::optional<Work>(std::move(work))](
                       size_t) mutable {
            if constexpr (std::is_void_v<Result>) {
              static_cast<void>(this);  // no result to keep
              (*work)();
            } else {
              result.emplace((*work)());
            }
            work.reset();
          }) {}
    std::optional<std::conditional_t<std::is_void_v<Result>, char, Result>>
        result;
    internal::Batch batch;
  };

  // A task dropped unwaited still ends before its captures go; what it
  // threw then has nobody to go to.
  void Finish() noexcept {
    if (state_ == nullptr) return;
    try {
      state_->batch.Wait();
    } catch (...) {
    }
    state_.reset();
  }

  std::shared_ptr<State> state_;
  bool queued_ = false;  // on the pool's queue, for a worker to take
};

template <typename Work>
Task<std::invoke_result_t<Work>> Workers::Start(Work work) {
  using Result = std::invoke_result_t<Work>;
  Task<Result> task;
  task.state_ = std::make_shared<typename Task<Result>::State>(std::move(work));
  if (Count() > 1) {
    Submit(std::shared_ptr<internal::Batch>(task.state_, &task.state_->batch),
           1);
    task.queued_ = true;
  }
  return task;
}

// Shorthands for the shared pool.
inline unsigned WorkerCount() { return Workers::Shared().Count(); }
inline void ForEach(size_t count, const std::function<void(size_t)>& piece) {
  Workers::Shared().ForEach(count, piece);
}

// A thread of its own for one long job, apart from the pool: the window's
// busy worker, which keeps the window painting while a command runs. When
// the system grants no thread, the job runs on the calling thread before
// the constructor returns.
class Thread {
 public:
  explicit Thread(std::function<void()> job);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits for the job; rethrows what it threw.
  void Join();
  // Whether the job got a thread of its own.
  bool Started() const { return started_; }

 private:
  std::function<void()> job_;
  std::exception_ptr error_;
  std::thread thread_;
  bool started_ = false;
};

}  // namespace base
