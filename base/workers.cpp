#include "base/workers.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "base/processors.h"

namespace base {
namespace internal {

void Batch::RunPieces() {
  std::unique_lock lock(mutex_);
  while (next_ < count_) {
    const size_t index = next_++;
    if (index == 0) finished_.notify_all();  // for RunPiecesUnlessTakenWithin
    const bool skip = error_ != nullptr;
    lock.unlock();
    std::exception_ptr error;
    if (!skip) {
      try {
        piece_(index);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (error != nullptr && error_ == nullptr) error_ = error;
    if (++done_ == count_) finished_.notify_all();
  }
}

void Batch::RunPiecesUnlessTakenWithin(std::chrono::microseconds patience) {
  {
    std::unique_lock lock(mutex_);
    finished_.wait_for(lock, patience, [this] { return next_ > 0; });
  }
  RunPieces();
}

void Batch::Wait() {
  RunPieces();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return done_ == count_; });
  if (error_ != nullptr) std::rethrow_exception(error_);
}

bool Batch::Exhausted() const {
  std::lock_guard lock(mutex_);
  return next_ == count_;
}

bool Batch::Begun() const {
  std::lock_guard lock(mutex_);
  return next_ > 0;
}

bool Batch::Ended() const {
  std::lock_guard lock(mutex_);
  return done_ == count_;
}

}  // namespace internal

// A thread for every processor this process may use but the caller's, and
// no more: a pipeline of stages that wait for one another (an .xlsx sheet's
// producer of runs, its shared strings, the runs) still flows on two
// processors, as the waiting thread runs a piece nobody has begun, while
// threads beyond the processors only take turns on them. On two processors,
// three workers and the caller made a 65,535-record .ods 0.22 s against
// 0.14 s with one worker (0.15 s on one processor).
Workers& Workers::Shared() {
  static Workers shared(std::min(UsableProcessors(), kMaxWorkers) - 1,
                        Lazily{});
  return shared;
}

Workers::Workers(unsigned threads) : Workers(threads, Lazily{}) {
  std::call_once(started_, [this] { StartThreads(); });
}

Workers::Workers(unsigned threads, Lazily)
    : wanted_(threads), count_(threads + 1) {}

void Workers::StartThreads() {
  // Threads the system refuses are done without.
  try {
    threads_.reserve(wanted_);
    while (threads_.size() < wanted_ && StartThread()) {
    }
  } catch (const std::bad_alloc&) {
  }
  count_.store(static_cast<unsigned>(threads_.size()) + 1,
               std::memory_order_release);
}

#ifdef _WIN32
bool Workers::StartThread() {
  try {
    threads_.emplace_back([this] { Serve(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
#else
// A worker's stack: the parsers and checks need little, and under a limit
// of the address space (ulimit -v) fifteen stacks of the default 8 MB
// would leave the data no room.
constexpr size_t kWorkerStackBytes = size_t{2} << 20;

bool Workers::StartThread() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  pthread_t thread;
  const int error = ::pthread_create(
      &thread, &attributes,
      [](void* pool) -> void* {
        static_cast<Workers*>(pool)->Serve();
        return nullptr;
      },
      this);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return false;  // EAGAIN: no thread or no stack to be had
  threads_.push_back(thread);
  return true;
}
#endif

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
#ifdef _WIN32
  for (std::thread& thread : threads_) thread.join();
#else
  for (const pthread_t thread : threads_) ::pthread_join(thread, nullptr);
#endif
}

namespace {
thread_local int one_thread_scopes = 0;
}  // namespace

bool internal::OnOneThread() { return one_thread_scopes > 0; }
OneThreadScope::OneThreadScope() { ++one_thread_scopes; }
OneThreadScope::~OneThreadScope() { --one_thread_scopes; }

void Workers::ForEach(size_t count, const std::function<void(size_t)>& piece) {
  if (count == 0) return;
  if (count == 1 || Count() == 1) {
    for (size_t i = 0; i < count; ++i) piece(i);
    return;
  }
  auto batch = std::make_shared<internal::Batch>(
      count, [&piece](size_t index) { piece(index); });
  Submit(batch, count - 1);
  batch->Wait();
}

void Workers::Submit(const std::shared_ptr<internal::Batch>& batch,
                     size_t helpers) {
  std::call_once(started_, [this] { StartThreads(); });
  if (threads_.empty()) return;  // the waiting thread runs every piece
  {
    std::lock_guard lock(mutex_);
    // Work the submitting threads ran themselves stays queued until a
    // worker comes by, holding what it captured (a run of a part, 640 KB):
    // while every worker is busy with a long piece that would pile up.
    std::erase_if(queue_, [](const std::shared_ptr<internal::Batch>& queued) {
      return queued->Exhausted();
    });
    queue_.push_back(batch);
  }
  if (helpers >= threads_.size()) {
    work_.notify_all();
  } else {
    for (size_t i = 0; i < helpers; ++i) work_.notify_one();
  }
}

void Workers::Serve() {
  for (;;) {
    std::shared_ptr<internal::Batch> batch;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        while (!queue_.empty() && queue_.front()->Exhausted()) {
          queue_.pop_front();
        }
        if (!queue_.empty()) break;
        if (stopping_) return;
        work_.wait(lock);
      }
      batch = queue_.front();
    }
    batch->RunPieces();
  }
}

Thread::Thread(std::function<void()> job) : job_(std::move(job)) {
  auto run = [this] {
    try {
      job_();
    } catch (...) {
      error_ = std::current_exception();
    }
  };
  try {
    thread_ = std::thread(run);
    started_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (!started_) run();
}

Thread::~Thread() {
  if (thread_.joinable()) thread_.join();
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
  if (error_ != nullptr) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace base
