#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace base {
namespace {

// A buffer stays whole whichever kind it is, and goes back rightly whether
// it is freed inside a scope or outside, on its own thread or another.
TEST(HugePagesTest, BuffersOfEitherKindAreFreedWhereverTheyGo) {
  for (const size_t bytes :
       {size_t{1}, size_t{1} << 20, (size_t{5} << 20) + 3}) {
    std::vector<std::pair<void*, bool>> buffers;
    buffers.emplace_back(AllocateHugePages(bytes), false);
    {
      HeapBuffersScope scope;
      for (int i = 0; i < 8; ++i) {
        buffers.emplace_back(AllocateHugePages(bytes), true);
      }
      // A scope's buffer never starts where a mapped one would.
      EXPECT_NE(reinterpret_cast<uintptr_t>(buffers.back().first) %
                    (uintptr_t{2} << 20),
                0u);
    }
    for (auto& [data, on_heap] : buffers) {
      std::memset(data, 0x5A, bytes);
      EXPECT_EQ(static_cast<unsigned char*>(data)[bytes - 1], 0x5A);
    }
    // Half freed on another thread, half here inside a scope.
    std::thread other([&] {
      for (size_t i = 0; i < buffers.size(); i += 2) {
        FreeHugePages(buffers[i].first, bytes);
      }
    });
    other.join();
    HeapBuffersScope scope;
    for (size_t i = 1; i < buffers.size(); i += 2) {
      FreeHugePages(buffers[i].first, bytes);
    }
  }
}

TEST(HugePagesTest, LargeBufferAllocatorServesVectorsInsideAScope) {
  std::vector<char, LargeBufferAllocator<char>> outside(3 << 20, 'a');
  {
    HeapBuffersScope scope;
    std::vector<char, LargeBufferAllocator<char>> inside(3 << 20, 'b');
    inside.resize(9 << 20, 'c');
    EXPECT_EQ(inside[0], 'b');
    EXPECT_EQ(inside.back(), 'c');
    outside = std::move(inside);  // freed later, outside the scope
  }
  EXPECT_EQ(outside.size(), size_t{9} << 20);
}

// Buffers a scope keeps and hands out again never overlap one still in use,
// nor come back smaller than asked for, whatever sizes are freed and asked
// for one after another.
TEST(HugePagesTest, KeptBuffersServeOnlyRequestsTheyHold) {
  struct Step {
    const char* what;
    std::vector<size_t> freed;  // allocated, filled and freed first, in order
    std::vector<size_t> asked;  // then allocated and held together
  };
  constexpr size_t kMiB = size_t{1} << 20;
  const Step steps[] = {
      {"the same size again", {3 * kMiB}, {3 * kMiB, 3 * kMiB}},
      {"larger than any kept", {2 * kMiB, 3 * kMiB}, {5 * kMiB, 3 * kMiB}},
      {"far smaller than kept", {24 * kMiB}, {kMiB, 2 * kMiB}},
      {"more than are kept", std::vector<size_t>(12, 2 * kMiB),
       std::vector<size_t>(12, 2 * kMiB)},
      {"past the bytes kept", {20 * kMiB, 20 * kMiB}, {20 * kMiB, 18 * kMiB}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    HeapBuffersScope scope;
    for (const size_t bytes : step.freed) {
      void* data = AllocateHugePages(bytes);
      std::memset(data, 0x11, bytes);
      FreeHugePages(data, bytes);
    }
    std::vector<std::pair<unsigned char*, size_t>> held;
    for (size_t i = 0; i < step.asked.size(); ++i) {
      auto* data =
          static_cast<unsigned char*>(AllocateHugePages(step.asked[i]));
      std::memset(data, static_cast<int>(i + 1), step.asked[i]);
      held.emplace_back(data, step.asked[i]);
    }
    for (size_t i = 0; i < held.size(); ++i) {
      const auto [data, bytes] = held[i];
      EXPECT_EQ(data[0], i + 1);
      EXPECT_EQ(data[bytes - 1], i + 1);
      FreeHugePages(data, bytes);
    }
  }
}

}  // namespace
}  // namespace base
