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

}  // namespace
}  // namespace base
