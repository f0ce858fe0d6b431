/*
 * Checks the identity number functions against a check character worked out by a different method,
 * so an error in the weights of the tested code cannot hide in the expected values. Numbers are
 * built from 17 digits with Valid or WrongCheck, and a table of records then compares whole hint
 * texts, including the order and punctuation of several findings. The last test bounds the size of
 * a hint for a huge cell.
 */
#include "conversion/id_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversion {
namespace {

// Fixed, so that the results do not move with the clock: birth dates in the number may run to the
// end of 2024, and birthday cells are compared for the years 1924 to 2008.
constexpr int kYear = 2024;

// The check character worked out here on its own: digit i (from 1) of the
// 17 weighs 2^(18-i) mod 11, and the check value c makes the weighted sum
// plus c one more than a multiple of 11; 10 is written X.
char Check(const std::string& first17) {
  int sum = 0;
  int weight = 1;
  for (int i = 16; i >= 0; --i) {
    // Doubled before its use, so the last digit weighs 2, the one before it 4, then 8, 5, 10 and
    // so on up to 7 for the first digit.
    weight = weight * 2 % 11;
    sum += (first17[static_cast<size_t>(i)] - '0') * weight;
  }
  // Taking the remainder from 12 keeps the value from going negative. A remainder of 5 gives 7, 1
  // gives 0, and 2 gives 10, the X.
  const int value = (12 - sum % 11) % 11;
  return value == 10 ? 'X' : static_cast<char>('0' + value);
}

// A number whose check character is right.
std::string Valid(const std::string& first17) {
  return first17 + Check(first17);
}

// The same with another check character.
std::string WrongCheck(const std::string& first17) {
  const char right = Check(first17);
  // The replacement is a digit, so the number keeps its form and only its check character is
  // wrong.
  return first17 + (right == '0' ? '1' : '0');
}

// The first 17 digits of a man born on 1990-03-07 in Beijing whose check
// character is X.
std::string WithCheckX() {
  for (int order = 1; order < 1000; order += 2) {
    // 900 is even, so an odd `order` stays odd and the three digits stay between 101 and 999. The
    // first try, 101, already gives X: its sum is 178, and 178 % 11 is 2.
    std::string first17 = "11010519900307" + std::to_string(100 + order % 900);
    if (Check(first17) == 'X') return first17;
  }
  return {};
}

TEST(IdNumberTest, CheckCharacterAndTheOlderForm) {
  for (const std::string& first17 : std::vector<std::string>{
           "11010519900307001", "44030419851231002", "65010220000229003",
           "81000019491001004", WithCheckX()}) {
    SCOPED_TRACE(first17);
    // The function gets just the 17 digits, all that it reads.
    EXPECT_EQ(IdCheckCharacter(first17), Check(first17));
    EXPECT_TRUE(HasIdNumberForm(Valid(first17)));
  }
  EXPECT_EQ(IdEighteenForm("110105900307001"), Valid("11010519900307001"));
  // One person's key whichever form, and whichever case of x.
  const std::string x = Valid(WithCheckX());
  std::string lower = x;
  lower.back() = 'x';
  EXPECT_EQ(IdPersonKey(x), IdPersonKey(lower));
  EXPECT_EQ(IdPersonKey("110105900307001"),
            IdPersonKey(Valid("11010519900307001")));
  // Only the order digits and the check character that follows from them differ, which must be
  // enough for another key.
  EXPECT_NE(IdPersonKey(Valid("11010519900307001")),
            IdPersonKey(Valid("11010519900307003")));
  // Each text misses the form by its length (0, 16, 19 and 16 characters) or by one character that
  // is not allowed where it stands.
  for (const std::string& not_form : std::vector<std::string>{
           "", "1101051990030700", "11010519900307001Y", "11010519900307001XX",
           "1101059003070012", "11010A900307001"}) {
    SCOPED_TRACE(not_form);
    EXPECT_FALSE(HasIdNumberForm(not_form));
    EXPECT_FALSE(IdPersonKey(not_form).has_value());
  }
}

TEST(IdNumberTest, EachRuleNamesWhatIsWrong) {
  // The two share area and birth date, so pairing either with the other sex label brings out the
  // sex finding alone.
  const std::string man = "11010519900307001";    // order digit 1: a man
  const std::string woman = "11010519900307002";  // 2: a woman
  const std::string x = WithCheckX();
  std::string lower_x = Valid(x);
  lower_x.back() = 'x';
  const std::string fifteen = "110105900307001";
  // The expected hints are spelled out instead of being built from the constants of
  // notice_texts.h, so a changed wording fails here. Some rows work in pairs: the 17 digits of
  // `man` are reported under the resident card's label, but not with an empty type or an officer's
  // card. The passport row has a wrong check character, sex and birthday at once and still expects
  // nothing, because its type is another label.
  struct Case {
    const char* what;
    std::string type;
    std::string number;
    std::string sex;
    std::string birthday;
    std::string hint;  // empty: none
  } cases[] = {
      {"right, a man", "身份证", Valid(man), "男", "1990-03-07", ""},
      {"right, a woman", "身份证", Valid(woman), "女", "1990-03-07", ""},
      {"right, check X", "身份证", Valid(x), "男", "1990-03-07", ""},
      {"the birthday in other digits", "身份证", Valid(man), "男", "1990-3-7",
       ""},
      {"wrong check character", "身份证", WrongCheck(man), "男", "1990-03-07",
       "身份证号“" + WrongCheck(man) + "”，校验码应为“" + Check(man) +
           "”（由前17位算出），不是“" + WrongCheck(man).back() + "”"},
      {"lower-case x", "身份证", lower_x, "男", "1990-03-07",
       "身份证号“" + lower_x + "”，末位的x应为大写X"},
      {"17 digits", "身份证", man, "男", "1990-03-07",
       "身份证号“" + man + "”，应为18位，这里是17位"},
      {"19 digits", "身份证", Valid(man) + "1", "男", "1990-03-07",
       "身份证号“" + Valid(man) + "1”，应为18位，这里是19位"},
      {"Chinese characters", "身份证", "一二三", "男", "1990-03-07",
       "身份证号“一二三”，应为18位，这里是3位"},
      {"a letter among the digits", "身份证", "1101051990030A001X", "男",
       "1990-03-07", "身份证号“1101051990030A001X”，第14位“A”不是数字"},
      {"a letter for the check character", "身份证", man + "Y", "男",
       "1990-03-07", "身份证号“" + man + "Y”，第18位“Y”不是数字或X"},
      {"a letter in the older form", "身份证", "11010590030700X", "男",
       "1990-03-07", "身份证号“11010590030700X”，第15位“X”不是数字"},
      {"no province", "身份证", Valid("99010519900307001"), "男", "1990-03-07",
       "身份证号“" + Valid("99010519900307001") +
           "”，前两位“99”不是省级行政区的代码"},
      {"Hong Kong", "身份证", Valid("81000019900307001"), "男", "1990-03-07",
       ""},
      {"no such day", "身份证", Valid("11010519900230001"), "男", "1990-02-28",
       "身份证号“" + Valid("11010519900230001") +
           "”，第7至14位“19900230”不是1900年至2024年间的日期"},
      {"before 1900", "身份证", Valid("11010518991231001"), "男", "",
       "身份证号“" + Valid("11010518991231001") +
           "”，第7至14位“18991231”不是1900年至2024年间的日期"},
      {"after this year", "身份证", Valid("11010520250101001"), "男", "",
       "身份证号“" + Valid("11010520250101001") +
           "”，第7至14位“20250101”不是1900年至2024年间的日期"},
      {"a leap day", "身份证", Valid("11010520000229001"), "男", "2000-02-29",
       ""},
      {"another birthday", "身份证", Valid(man), "男", "1990-03-08",
       "身份证号“" + Valid(man) +
           "”，其中的出生日期1990-03-07与出生日期列的“1990-03-08”不同"},
      {"a birthday the rule refuses is not compared", "身份证", Valid(man),
       "男", "1990/03/08", ""},
      {"a birthday that is no real date is not compared", "身份证", Valid(man),
       "男", "1990-02-30", ""},
      {"a woman's number for a man", "身份证", Valid(woman), "男", "1990-03-07",
       "身份证号“" + Valid(woman) +
           "”，第17位“2”是双数，表示女性，与性别“男”不符"},
      {"a man's number for a woman", "身份证", Valid(man), "女", "1990-03-07",
       "身份证号“" + Valid(man) +
           "”，第17位“1”是单数，表示男性，与性别“女”不符"},
      {"no sex label: not compared", "身份证", Valid(man), "未知", "1990-03-07",
       ""},
      {"the older form", "身份证", fifteen, "男", "1990-03-07",
       "身份证号“" + fifteen + "”，是15位的旧号码，对应的18位号码是“" +
           Valid(man) + "”"},
      {"the older form of a woman's number for a man", "身份证",
       "110105900307002", "男", "1990-03-07",
       "身份证号“110105900307002”，是15位的旧号码，对应的18位号码是“" +
           Valid(woman) + "”；第15位“2”是双数，表示女性，与性别“男”不符"},
      {"several findings at once", "身份证", WrongCheck("99010519900307002"),
       "男", "1991-01-01",
       "身份证号“" + WrongCheck("99010519900307002") + "”，校验码应为“" +
           Check("99010519900307002") + "”（由前17位算出），不是“" +
           WrongCheck("99010519900307002").back() +
           "”；前两位“99”不是省级行政区的代码；其中的出生日期1990-03-"
           "07与出生日期列的“1991-01-01”不同；第17位“2”是双数，表示女性，"
           "与性别“男”不符"},
      {"empty type, the form", "", WrongCheck(man), "男", "1990-03-07",
       "身份证号“" + WrongCheck(man) + "”，校验码应为“" + Check(man) +
           "”（由前17位算出），不是“" + WrongCheck(man).back() + "”"},
      {"no label, the form", "居民身份证", fifteen, "男", "1990-03-07",
       "身份证号“" + fifteen + "”，是15位的旧号码，对应的18位号码是“" +
           Valid(man) + "”"},
      {"empty type, not the form", "", man, "男", "1990-03-07", ""},
      {"no number: the report's", "身份证", "", "男", "1990-03-07", ""},
      {"a passport", "护照", WrongCheck(man), "女", "1980-01-01", ""},
      {"an officer's card", "军官证", man, "男", "1990-03-07", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> hint =
        IdNumberHint({c.type, c.number, c.sex, c.birthday}, kYear);
    // An absent hint is compared as an empty text. The two cannot be confused, since a hint that
    // exists begins with its fixed opening words.
    EXPECT_EQ(hint.value_or(""), c.hint);
  }
}

TEST(IdNumberTest, ALongTextCostsItsLength) {
  // A whole page in the number's cell is named whole, once.
  const std::string page(200000, '1');
  const std::optional<std::string> hint =
      IdNumberHint({"身份证", page, "男", "1990-03-07"}, kYear);
  ASSERT_TRUE(hint.has_value());
  // Sizes are in bytes: the page once plus the fixed words around it. A second copy of the page,
  // or a further finding, would exceed this.
  EXPECT_EQ(
      hint->size(),
      page.size() + std::string("身份证号“”，应为18位，这里是200000位").size());
}

}  // namespace
}  // namespace conversion
