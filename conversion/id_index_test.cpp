/*
 * Feeds small in-memory inputs through See and checks what Find, ForEach and the returned copies
 * report about first and last sight, count and sharing. The vectors own the texts and the index
 * holds only positions, so lookups need a `text_of` that reads the same vectors the index was
 * filled from. Hashing is varied from spread out to fully colliding, and one test forces repeated
 * growth.
 */
#include "conversion/id_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {
namespace {

using Inputs = std::vector<std::vector<std::string>>;

// The index of every non-empty number of `inputs`, in input and entry
// order, with `hash_of` for hashes.
IdIndex IndexOf(const Inputs& inputs,
                const std::function<uint32_t(std::string_view)>& hash_of) {
  IdIndex index;
  const auto text_of = [&inputs](uint32_t input, int entry) {
    return std::string_view(inputs[input][static_cast<size_t>(entry)]);
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t e = 0; e < inputs[i].size(); ++e) {
      const std::string& number = inputs[i][e];
      index.See(number, hash_of(number), static_cast<uint32_t>(i),
                static_cast<int>(e), text_of);
    }
  }
  return index;
}

struct Expected {
  std::string number;
  uint32_t first_input;
  int first_entry;
  int last_entry;
  int count;
  bool shared;
};

// Where each number was first and last seen, how often, and whether
// another input holds it; the same whether hashes differ or all collide.
TEST(IdIndexTest, KeepsEachNumbersFirstSightCountAndSharing) {
  // B2 is seen at entry 3 of input 0, then at entry 0 of input 1, so its last_entry (0) is below
  // its first_entry (3): the two count within different inputs. C3 is shared through inputs 1 and
  // 2 though input 0 lacks it.
  const Inputs inputs = {
      {"110101199003071234", "A1", "110101199003071234", "B2"},
      {"B2", "C3", "110101199003071234"},
      {"C3", "C3"},
  };
  const Expected expected[] = {
      {"110101199003071234", 0, 0, 2, 3, true},
      {"A1", 0, 1, 1, 1, false},
      {"B2", 0, 3, 0, 2, true},
      {"C3", 1, 1, 1, 3, true},
  };
  const std::function<uint32_t(std::string_view)> hashes[] = {
      [](std::string_view s) {
        return static_cast<uint32_t>(std::hash<std::string_view>()(s));
      },
      [](std::string_view) { return uint32_t{7}; },  // every number collides
  };
  for (const auto& hash_of : hashes) {
    const IdIndex index = IndexOf(inputs, hash_of);
    const auto text_of = [&inputs](uint32_t input, int entry) {
      return std::string_view(inputs[input][static_cast<size_t>(entry)]);
    };
    int numbers = 0;
    // Nine sightings, but one call per distinct number.
    index.ForEach([&numbers](const IdIndex::Number&) { ++numbers; });
    EXPECT_EQ(numbers, 4);
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.number);
      const IdIndex::Number* n =
          index.Find(e.number, hash_of(e.number), text_of);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->first_input, e.first_input);
      EXPECT_EQ(n->first_entry, e.first_entry);
      EXPECT_EQ(n->last_entry, e.last_entry);
      EXPECT_EQ(n->count, e.count);
      EXPECT_EQ(n->shared, e.shared);
      EXPECT_LT(index.PlaceOf(*n), index.Places());
    }
    // Under the constant hash this probe walks past all four stored numbers and ends at the first
    // free slot.
    EXPECT_EQ(index.Find("D4", hash_of("D4"), text_of), nullptr);
  }
}

// See gives the number as it stood before, which a list of entries needs
// to chain each entry to the previous one of its number.
TEST(IdIndexTest, SeeReturnsTheNumberAsItWasBefore) {
  const std::vector<std::string> numbers = {"X", "Y", "X", "X"};
  const auto text_of = [&numbers](uint32_t, int entry) {
    return std::string_view(numbers[static_cast<size_t>(entry)]);
  };
  IdIndex index;
  std::vector<int> previous;
  std::vector<int> counts;
  for (int e = 0; e < 4; ++e) {
    const std::string_view number = numbers[static_cast<size_t>(e)];
    const IdIndex::Number before =
        index.See(number, static_cast<uint32_t>(number[0]), 0, e, text_of);
    // The count tells a new number from a repeated one. X at entries 0, 2 and 3 gives -1, 0, 2, so
    // following the links from 3 visits every X.
    previous.push_back(before.count > 0 ? before.last_entry : -1);
    counts.push_back(before.count);
  }
  EXPECT_EQ(previous, (std::vector<int>{-1, -1, 0, 2}));
  EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 2}));
}

// Growing past any reserve keeps every number findable.
TEST(IdIndexTest, GrowsWithoutLosingNumbers) {
  std::vector<std::string> numbers;
  // The largest product, 49999 * 7919 = 395942081, fits an int, and no two texts are equal, so
  // each count must stay 1.
  for (int i = 0; i < 50000; ++i) numbers.push_back(std::to_string(i * 7919));
  const auto text_of = [&numbers](uint32_t, int entry) {
    return std::string_view(numbers[static_cast<size_t>(entry)]);
  };
  const auto hash_of = [](std::string_view s) {
    return static_cast<uint32_t>(std::hash<std::string_view>()(s));
  };
  IdIndex index;
  // Room for 10 makes 32 slots, at most half of them used, so the 17th number is the first to
  // force a doubling; 50000 numbers end in 131072 slots.
  index.Reserve(10);
  for (size_t e = 0; e < numbers.size(); ++e) {
    index.See(numbers[e], hash_of(numbers[e]), 0, static_cast<int>(e), text_of);
  }
  for (size_t e = 0; e < numbers.size(); e += 997) {
    const IdIndex::Number* n =
        index.Find(numbers[e], hash_of(numbers[e]), text_of);
    ASSERT_NE(n, nullptr) << e;
    EXPECT_EQ(n->first_entry, static_cast<int>(e));
    EXPECT_EQ(n->count, 1);
  }
}

}  // namespace
}  // namespace conversion
