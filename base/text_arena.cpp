#include "base/text_arena.h"

#include <algorithm>
#include <utility>

namespace base {
namespace {
// Chunks start small, so a small table stays small, and double up to this.
constexpr size_t kFirstChunk = size_t{4} << 10;
constexpr size_t kLargestChunk = size_t{4} << 20;
}  // namespace

TextArena::TextArena(TextArena&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      next_chunk_(std::exchange(other.next_chunk_, 0)) {
  other.chunks_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
    next_chunk_ = std::exchange(other.next_chunk_, 0);
  }
  return *this;
}

std::string_view TextArena::CopyIntoNewChunk(std::string_view text) {
  if (text.size() > kLargestChunk / 4) {
    // A long text gets a chunk of its own; the current one stays in use.
    std::shared_ptr<char[]> own(new char[text.size()]);
    std::char_traits<char>::copy(own.get(), text.data(), text.size());
    const std::string_view view(own.get(), text.size());
    chunks_.push_back(std::move(own));
    return view;
  }
  next_chunk_ =
      next_chunk_ == 0 ? kFirstChunk : std::min(next_chunk_ * 2, kLargestChunk);
  const size_t size = std::max(next_chunk_, text.size());
  std::shared_ptr<char[]> chunk(new char[size]);
  next_ = chunk.get();
  left_ = size;
  chunks_.push_back(std::move(chunk));
  return Copy(text);
}

}  // namespace base
