/*
 * Turns the Chinese labels of five columns into rows of a fixed code table. LabelRowsOf gives a
 * column's row range, and FindLabelRow looks a label up in that range through a hash table built
 * on first use. The first row of a range also serves as the group's key in the hash, so the row
 * numbers in kCodeTable, LabelRowsOf, kGroups and GroupOf must change together.
 */
#include "conversion/code_table.h"

#include <cstdint>
#include <cstring>

namespace conversion {
namespace {
constexpr std::string_view kSeparator = "－－－－";
}

// Positions matter: an inserted or removed row shifts every range after it. With too few rows the
// array would still compile, its tail filled with empty views.
const std::array<CodeRow, 95> kCodeTable = {{
    {kSeparator, kSeparator},
    // Identity document, rows 1..7.
    {"身份证", "1"},
    {"军官证", "2"},
    {"士兵证", "3"},
    {"警官证", "4"},
    {"护照", "5"},
    {"港澳通行证", "6"},
    {"台胞证", "7"},
    {kSeparator, kSeparator},
    // Sex, rows 9..10.
    {"男", "1"},
    {"女", "2"},
    {kSeparator, kSeparator},
    // Nation, rows 12..69.
    {"汉族", "1"},
    {"蒙古族", "2"},
    {"回族", "3"},
    {"藏族", "4"},
    {"朝鲜族", "5"},
    {"维吾尔族", "6"},
    {"苗族", "7"},
    {"壮族", "8"},
    {"满族", "9"},
    {"布依族", "10"},
    {"侗族", "11"},
    {"彝族", "12"},
    {"瑶族", "13"},
    {"白族", "14"},
    {"土家族", "15"},
    {"哈尼族", "16"},
    {"哈萨克族", "17"},
    {"傣族", "18"},
    {"黎族", "19"},
    {"傈僳族", "20"},
    {"佤族", "21"},
    {"高山族", "22"},
    {"畲族", "23"},
    {"拉祜族", "24"},
    {"水族", "25"},
    {"东乡族", "26"},
    {"纳西族", "27"},
    {"景颇族", "28"},
    {"柯尔克孜族", "29"},
    {"土族", "30"},
    {"达斡尔族", "31"},
    {"仫佬族", "32"},
    {"羌族", "33"},
    {"布朗族", "34"},
    {"撒拉族", "35"},
    {"毛南族", "36"},
    {"仡佬族", "37"},
    {"锡伯族", "38"},
    {"阿昌族", "39"},
    {"普米族", "40"},
    {"塔吉克族", "41"},
    {"怒族", "42"},
    {"乌孜别克族", "43"},
    {"京族", "44"},
    {"独龙族", "45"},
    {"德昂族", "46"},
    {"保安族", "47"},
    {"鄂温克族", "48"},
    {"俄罗斯族", "49"},
    {"塔塔尔族", "50"},
    {"裕固族", "51"},
    {"鄂伦春族", "52"},
    {"赫哲族", "53"},
    {"门巴族", "54"},
    {"珞巴族", "55"},
    {"基诺族", "56"},
    {"无法认定", "97"},
    {"外籍入国", "98"},
    {kSeparator, kSeparator},
    // Political status, rows 71..83.
    {"中共党员", "1"},
    {"中共预备党员", "2"},
    {"共青团员", "3"},
    {"民革会员", "4"},
    {"民盟盟员", "5"},
    {"民建会员", "6"},
    {"民进会员", "7"},
    {"农工党党员", "8"},
    {"致公党党员", "9"},
    {"九三学社社员", "10"},
    {"台盟盟员", "11"},
    {"无党派民主人士", "12"},
    {"群众", "13"},
    {kSeparator, kSeparator},
    // Education, rows 85..94.
    {"博士", "10"},
    {"硕士", "20"},
    {"本科", "30"},
    {"大专", "40"},
    {"高中", "50"},
    {"职高", "51"},
    {"中专", "60"},
    {"技校", "61"},
    {"初中", "70"},
    {"初中以下", "80"},
}};

// Both ends are inclusive. `first` must equal the start of a group in kGroups, or lookups would
// hash to other slots than the labels were stored under.
std::optional<LabelRows> LabelRowsOf(int column) {
  switch (column) {
    case 2:  // identity document type
      return LabelRows{1, 7};
    case 4:  // sex
      return LabelRows{9, 10};
    case 6:  // nation
      return LabelRows{12, 69};
    case 7:  // political status
      return LabelRows{71, 83};
    case 8:  // education
      return LabelRows{85, 94};
    default:
      return std::nullopt;
  }
}

namespace {

// Slots of the label table: a power of two well above the 90 labels.
constexpr size_t kLabelSlots = 512;

// A hash of `label` in group `first` from a few loads of its bytes (labels
// that share the bytes read are told apart by their comparison).
uint64_t LabelHash(int first, std::string_view label) {
  const size_t n = label.size();
  const char* p = label.data();
  uint64_t a = 0, b = 0;
  // The two loads overlap below 16 bytes, so no byte is missed up to that length: a 12-byte label
  // is read as bytes 0..7 and 4..11. memcpy allows any alignment.
  if (n >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    // Covers 1 to 3 bytes; a single Chinese character in UTF-8 has its three bytes read once each.
    // An empty label reads nothing, as its data pointer may be null.
    a = static_cast<unsigned char>(p[0]) |
        (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
        (uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
  }
  const uint64_t h =
      (a * 0x9E3779B97F4A7C15ull) ^
      ((b + n + static_cast<uint64_t>(first) * 131) * 0xC2B2AE3D27D4EB4Full);
  // The slot is taken from the low 9 bits, so the high bits are folded down into them.
  return h ^ (h >> 31);
}

// The rows of every group's labels by (group, label), the first of equal
// labels kept; -1 marks a free slot.
struct LabelTable {
  LabelTable() {
    // 0 is a valid row index, so a free slot needs a negative mark.
    for (int& slot : slots) slot = -1;
    static constexpr LabelRows kGroups[] = {
        {1, 7}, {9, 10}, {12, 69}, {71, 83}, {85, 94}};
    for (const LabelRows& group : kGroups) {
      for (int i = group.first; i <= group.last; ++i) {
        size_t at =
            LabelHash(group.first, kCodeTable[i].label) & (kLabelSlots - 1);
        bool taken = false;
        // Linear probing, wrapping from slot 511 to 0. Comparing the group as well lets equal
        // labels of different groups keep a slot each.
        for (; slots[at] >= 0; at = (at + 1) & (kLabelSlots - 1)) {
          if (kCodeTable[slots[at]].label == kCodeTable[i].label &&
              GroupOf(slots[at]) == group.first) {
            taken = true;
            break;
          }
        }
        if (!taken) slots[at] = i;
      }
    }
  }
  // Meant for stored rows only; a separator would be counted with a neighbouring group (row 8
  // gives 9).
  static int GroupOf(int row) {
    return row <= 7 ? 1 : row <= 10 ? 9 : row <= 69 ? 12 : row <= 83 ? 71 : 85;
  }
  int slots[kLabelSlots];
};

// Built once on the first call, which C++ guards against concurrent callers; afterwards it is only
// read.
const LabelTable& Labels() {
  static const LabelTable table;
  return table;
}

}  // namespace

// `rows` must be a whole group from LabelRowsOf. For {9, 10} and "女" the probe ends at row 10,
// whose code is "2".
int FindLabelRow(const LabelRows& rows, std::string_view label) {
  const LabelTable& table = Labels();
  for (size_t at = LabelHash(rows.first, label) & (kLabelSlots - 1);;
       at = (at + 1) & (kLabelSlots - 1)) {
    const int row = table.slots[at];
    // Nothing is ever removed, so a free slot proves the label absent. At most 90 of the 512 slots
    // are filled, so the loop ends.
    if (row < 0) return -1;
    if (row >= rows.first && row <= rows.last &&
        kCodeTable[row].label == label) {
      return row;
    }
  }
}

}  // namespace conversion
