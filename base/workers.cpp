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

}  // namespace internal

Workers& Workers::Shared() {
  static Workers shared(std::min(UsableProcessors(), kMaxWorkers) - 1);
  return shared;
}

Workers::Workers(unsigned threads) {
  // Threads the system refuses (std::system_error when it has none to
  // give, std::bad_alloc when their stacks cannot be had) are done without.
  try {
    threads_.reserve(threads);
    while (threads_.size() < threads) threads_.emplace_back([this] { Serve(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Workers::ForEach(size_t count, const std::function<void(size_t)>& piece) {
  if (count == 0) return;
  if (count == 1 || threads_.empty()) {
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
  {
    std::lock_guard lock(mutex_);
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
