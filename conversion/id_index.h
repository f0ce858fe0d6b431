#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace conversion {

// An index of identity card numbers seen in one or more inputs (an input's
// entries are its records, entry i for sheet row i + 2): by number, where
// it was first seen, where last, how often, and whether another input
// holds it too. The numbers themselves stay where the caller keeps them:
// the index finds a number's text through the caller's `text_of(input,
// entry)`, for the entry it was first seen at. Open addressing in one
// block of slots, so that making and freeing it costs no allocation per
// number; work and memory grow linearly with the numbers.
class IdIndex {
 public:
  struct Number {
    uint32_t hash;         // the caller's hash of the number
    uint32_t first_input;  // where it was first seen
    int first_entry;       // -1: a free slot
    int last_entry;        // the entry it was last seen at, in its input
    int count;             // how often it was seen, in every input
    bool shared;           // also seen in an input other than first_input
  };

  // Room for `numbers` numbers without growing.
  void Reserve(size_t numbers) {
    size_t slot_count = 16;
    while (slot_count < 2 * numbers) slot_count *= 2;
    if (slot_count > slots_.size()) Grow(slot_count);
  }

  // The number `number` of hash `hash`, or null.
  template <class TextOf>
  const Number* Find(std::string_view number, uint32_t hash,
                     const TextOf& text_of) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t at = SlotOf(hash);; at = (at + 1) & mask) {
      const Number& n = slots_[at];
      if (n.first_entry < 0) return nullptr;
      if (n.hash == hash && text_of(n.first_input, n.first_entry) == number) {
        return &n;
      }
    }
  }

  // Notes `number` of hash `hash` seen at `entry` of `input` (inputs and
  // each input's entries in order) and returns it as it was before; a new
  // number comes back with count 0.
  template <class TextOf>
  Number See(std::string_view number, uint32_t hash, uint32_t input, int entry,
             const TextOf& text_of) {
    Number& n = Slot(number, hash, text_of);
    const Number before = n;
    if (n.first_entry < 0) {
      n = Number{hash, input, entry, entry, 0, false};
    } else if (n.first_input != input) {
      n.shared = true;
    }
    n.last_entry = entry;
    ++n.count;
    return before;
  }

  // Calls `f(const Number&)` for every number, in no particular order.
  template <class F>
  void ForEach(const F& f) const {
    for (const Number& n : slots_) {
      if (n.first_entry >= 0) f(n);
    }
  }

  // A place of each number, below Places(), for tables beside the index
  // (valid until the next See).
  size_t PlaceOf(const Number& number) const {
    return static_cast<size_t>(&number - slots_.data());
  }
  size_t Places() const { return slots_.size(); }

 private:
  size_t SlotOf(uint32_t hash) const { return (hash * kMix) >> shift_; }

  // The slot of `number`, a free one (first_entry -1) if it has none.
  template <class TextOf>
  Number& Slot(std::string_view number, uint32_t hash, const TextOf& text_of) {
    if (2 * (used_ + 1) > slots_.size()) {
      Grow(slots_.size() < 16 ? 16 : 2 * slots_.size());
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = SlotOf(hash);; at = (at + 1) & mask) {
      Number& n = slots_[at];
      if (n.first_entry < 0) {
        ++used_;
        n.hash = hash;
        return n;
      }
      if (n.hash == hash && text_of(n.first_input, n.first_entry) == number) {
        return n;
      }
    }
  }

  void Grow(size_t slot_count) {
    std::vector<Number> previous(slot_count, Number{0, 0, -1, -1, 0, false});
    previous.swap(slots_);
    shift_ = 64 - std::countr_zero(slot_count);
    const size_t mask = slot_count - 1;
    for (const Number& n : previous) {
      if (n.first_entry < 0) continue;
      size_t at = SlotOf(n.hash);
      while (slots_[at].first_entry >= 0) at = (at + 1) & mask;
      slots_[at] = n;
    }
  }

  static constexpr size_t kMix = 0x9E3779B97F4A7C15ull;
  std::vector<Number> slots_;
  int shift_ = 64;
  size_t used_ = 0;
};

}  // namespace conversion
