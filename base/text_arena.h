#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace base {

// Memory that views of text point into, shared by whoever holds the views.
using TextStore = std::shared_ptr<const void>;

// Copies of many small texts, kept in large chunks: a copy costs no
// allocation of its own, and the views it returns stay valid as long as
// the chunks live (the arena, or whoever took them with Stores()).
class TextArena {
 public:
  TextArena() = default;
  // A copied arena would write into the same chunk as the original.
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;

  // A view of a copy of `text` (the empty view for empty text).
  std::string_view Copy(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) return CopyIntoNewChunk(text);
    char* at = next_;
    std::char_traits<char>::copy(at, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return {at, text.size()};
  }

  // The chunks, to keep the views alive beyond the arena.
  const std::vector<TextStore>& Stores() const { return chunks_; }

 private:
  std::string_view CopyIntoNewChunk(std::string_view text);

  std::vector<TextStore> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_ = 0;
};

}  // namespace base
