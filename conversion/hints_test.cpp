/*
 * Tests FindHints and SuggestLabel, and the column letters and cell addresses of the notices, on
 * small tables built in memory. Record gives a row of good values with chosen columns replaced,
 * TableOf turns rows into a RecordTable, and Texts turns the notices that come back into strings
 * to compare. The expected strings are whole messages with their cell addresses, so a change of
 * wording, grouping or order fails here. Some tests also run BuildXML on the same table, to show
 * that hints leave its lines alone and that the rows it marks plain can be passed over without
 * changing a hint.
 */
#include "conversion/hints.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conversion/build_xml.h"
#include "conversion/notices.h"

namespace conversion {
namespace {

// Makes the table 15 columns wide whatever the rows hold, so a row may be shorter, such as a
// heading of one cell, but not longer.
RecordTable TableOf(const std::vector<std::vector<std::string>>& rows) {
  RecordTable table(static_cast<int>(rows.size()), 15);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The column comes first here and both indexes count from 0, while a SheetCell gives the row
      // first and counts from 1: rows[1][2] is SheetCell{2, 3}, or C2.
      table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    }
  }
  return table;
}

// A record that passes every check; `changes` replaces columns (1-based).
std::vector<std::string> Record(
    const std::vector<std::pair<int, std::string>>& changes = {}) {
  // The values agree with each other: the identity number holds the birthday 1990-03-07, its 17th
  // digit is odd for a man, and its check character 1 is the right one. A test that changes one
  // column therefore gets only the hints of that change.
  std::vector<std::string> row = {
      "张伟",        "身份证",       "110101199003070011", "男",
      "1990-03-07",  "汉族",         "共青团员",           "本科",
      "北京大学",    "北京市东城区", "东华门大街1号",      "010-65550101",
      "13800138000", "100010",       "zw@example.com"};
  // Columns run from 1 to 15. There is no bounds check, so another number would write outside the
  // row.
  for (const auto& [column, text] : changes) row[column - 1] = text;
  return row;
}

std::vector<std::string> Texts(const std::vector<Notice>& notices) {
  std::vector<std::string> texts;
  for (const Notice& n : notices) texts.push_back(NoticeText(n));
  return texts;
}

// Each case spoils one cell of a good record and expects exactly one notice, so it also shows that
// no second kind fires on the same cell: the number read as 1.10101199003070E17 is not reported
// again for its length.
TEST(HintsTest, EachKindNamesItsCells) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;
    // Pairs of row and column, both from 1 with the heading as row 1, so {2, 3} is the identity
    // number of the first record.
    std::vector<SheetCell> long_numbers;
    std::string expected;
    NoticeKind kind;
  } cases[] = {
      {"id from a long number",
       {{3, "1.10101199003070E17"}},
       {{2, 3}},
       "身份证号是数值单元格，Excel只保留15位有效数字，末几位已丢失（读作“1."
       "10101199003070E17”）；应把单元格设为文本格式后重新输入：C2",
       NoticeKind::kLongNumber},
      {"full-width digits in the mobile number",
       {{13, "１３８００１３８０００"}},
       {},
       "移动电话“１３８００１３８０００”含全角数字，应改为半角“13800138000”："
       "M2",
       NoticeKind::kFullWidth},
      {"full-width signs and blanks in the birthday",
       {{5, "１９９０－０３－０７　"}},
       {},
       "出生日期“１９９０－０３－０７　”含全角数字、全角空格、全角符号，"
       "应改为半角“1990-03-07”：E2",
       NoticeKind::kFullWidth},
      {"full-width letters in the id",
       {{3, "11010119900307001Ｘ"}},
       {},
       "身份证号“11010119900307001Ｘ”含全角字母，应改为半角“"
       "11010119900307001X”：C2",
       NoticeKind::kFullWidth},
      {"a label that starts one",
       {{6, "汉"}},
       {},
       "民族“汉”不在代码表中，应为“汉族”：F2",
       NoticeKind::kLabel},
      {"a label that is part of the nearest",
       {{7, "党员"}},
       {},
       "政治面貌“党员”不在代码表中，应为“中共党员”：G2",
       NoticeKind::kLabel},
      {"a label held in more words: the field's labels",
       {{8, "大学本科"}},
       {},
       "文化程度“大学本科”不在代码表中，应为代码表中的一项（博士、硕士、本科、"
       "大专、高中、职高、中专、技校、初中、初中以下）：H2",
       NoticeKind::kLabel},
      {"more labels than are listed",
       {{6, "汉族人"}},
       {},
       "民族“汉族人”不在代码表中，应为代码表中的一项（汉族、蒙古族、回族、藏族"
       "、"
       "朝鲜族、维吾尔族、苗族、壮族、满族、布依族，另有48项）：F2",
       NoticeKind::kLabel},
      {"an empty label",
       {{4, ""}},
       {},
       "性别为空，应为代码表中的一项（男、女）：D2",
       NoticeKind::kLabel},
      {"a wrong check character",
       {{3, "110101199003070012"}},
       {},
       "身份证号“110101199003070012”，校验码应为“1”（由前17位算出），不是“2”："
       "C2",
       NoticeKind::kIdNumber},
      {"a character GBK lacks",
       {{1, "张𠀀"}},
       {},
       "字符“𠀀”（U+20000）GBK中没有，保存后写作“&#x20000;”：A2",
       NoticeKind::kNotGbk},
      {"a character GBK lacks in the BMP, twice in its cell",
       {{11, "路\u20ac号\u20ac"}},
       {},
       "字符“€”（U+20AC）GBK中没有，保存后写作“&#x20AC;”：K2",
       NoticeKind::kNotGbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordTable table = TableOf({{"姓名"}, Record(c.changes)});
    const std::vector<Notice> hints = FindHints(table, c.long_numbers);
    EXPECT_EQ(Texts(hints), std::vector<std::string>{c.expected});
    // The comparison above goes on after a mismatch and prints the texts. This one has to stop the
    // test, since hints[0] is read next.
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].kind, c.kind);
    EXPECT_TRUE(IsHint(hints[0].kind));
  }
}

TEST(HintsTest, NoHintsForGoodRecordsOrTheHeading) {
  // The heading row holds a full-width digit, part of a label and a character GBK lacks, each of
  // which would give a hint in a record row.
  const RecordTable table =
      TableOf({{"姓名", "１", "汉", "𠀀"}, Record(), Record({{3, "１２３"}})});
  // The long number of the heading and of another column are no id.
  const std::vector<Notice> hints = FindHints(table, {{1, 3}, {2, 13}});
  // The full-width number is also far too short, yet only its width is reported.
  EXPECT_EQ(Texts(hints),
            std::vector<std::string>{
                "身份证号“１２３”含全角数字，应改为半角“123”：C3"});
}

// Covers both ways to a label: equality once blanks or punctuation are gone, and being contained
// in a single nearest label. Text that itself contains a label, such as 男性, gets no suggestion,
// and neither does an empty cell or a column without labels.
TEST(HintsTest, SuggestionsOnlyWhenOneLabelIsNearest) {
  struct Case {
    int column;
    std::string cell;
    std::optional<std::string_view> expected;
  } cases[] = {
      {6, "汉", "汉族"},
      {6, "回 族", "回族"},     // blanks removed
      {7, "党员", "中共党员"},  // the shortest of four that hold it
      {8, "中", std::nullopt},  // 高中, 中专, 初中: as near
      {6, "族", std::nullopt},  // in every nation's label
      {8, "本科。", "本科"},    // a label and punctuation
      {8, "（本科）", "本科"},
      {8, "初中 以下", "初中以下"},
      {8, "硕士研究生", std::nullopt},  // a label and more words
      {8, "初中以上", std::nullopt},
      {4, "男性", std::nullopt},
      {6, std::string(3000, 'a') + "汉族", std::nullopt},
      {4, "未知", std::nullopt},
      {4, "", std::nullopt},
      {1, "汉", std::nullopt},  // a column without labels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(SuggestLabel(c.column, c.cell), c.expected);
  }
}

TEST(HintsTest, EachKindListsAtMostAHundredCellsGroupedByValue) {
  std::vector<std::vector<std::string>> rows = {{"姓名"}};
  // Even i give 汉 and odd i give 回, so the two values alternate down the sheet, 75 cells each.
  for (int i = 0; i < 150; ++i) {
    rows.push_back(Record({{6, i % 2 == 0 ? "汉" : "回"}}));
  }
  const std::vector<Notice> hints = FindHints(TableOf(rows), {});
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0].message, "民族“汉”不在代码表中，应为“汉族”");
  // The bound of 100 counts cells of the whole kind in row order, not cells of one value. The
  // first 100 rows hold 50 of each, and the other 50 are only counted in the last notice.
  EXPECT_EQ(hints[0].cells.size(), 50u);
  // The second 汉 comes from i = 2, which is rows[3] and so sheet row 4.
  EXPECT_EQ(hints[0].cells[1], (SheetCell{4, 6}));
  EXPECT_EQ(hints[1].message, "民族“回”不在代码表中，应为“回族”");
  EXPECT_EQ(hints[1].cells.size(), 50u);
  EXPECT_EQ(NoticeText(hints[2]), "……另有50处未列出。");
  EXPECT_TRUE(hints[2].cells.empty());
}

TEST(HintsTest, LargeTablesGroupAsOnePassWould) {
  // Looked at in pieces on several threads; the groups and the bound are
  // those of one pass in row order.
  std::vector<std::vector<std::string>> rows = {{"姓名"}};
  // Here i is the index in the table, so the sheet row is i + 1. The wrong labels stand near the
  // start and far down, so groups from distant rows must be joined in the right order.
  for (int i = 1; i <= 40000; ++i) {
    std::string nation = "汉族";
    if (i <= 5) nation = "汉";
    if (i >= 30000 && i < 30011) nation = "回";
    if (i >= 35000) nation = "满";
    rows.push_back(Record({{6, nation}}));
  }
  const std::vector<Notice> hints = FindHints(TableOf(rows), {});
  ASSERT_EQ(hints.size(), 4u);
  EXPECT_EQ(hints[0].message, "民族“汉”不在代码表中，应为“汉族”");
  EXPECT_EQ(hints[0].cells.size(), 5u);
  EXPECT_EQ(hints[1].message, "民族“回”不在代码表中，应为“回族”");
  EXPECT_EQ(hints[1].cells.front(), (SheetCell{30001, 6}));
  EXPECT_EQ(hints[1].cells.size(), 11u);
  EXPECT_EQ(hints[2].message, "民族“满”不在代码表中，应为“满族”");
  // 汉 takes 5 of the 100 places and 回 takes 11, which leaves 84 for 满: sheet rows 35001 to 35084.
  // There are 5001 such cells, so 4917 stay unlisted.
  EXPECT_EQ(hints[2].cells.size(), 84u);
  EXPECT_EQ(hints[2].cells.back(), (SheetCell{35084, 6}));
  EXPECT_EQ(NoticeText(hints[3]), "……另有4917处未列出。");
}

TEST(HintsTest, HintsChangeNothingOfTheConversion) {
  const RecordTable table =
      TableOf({{"姓名"}, Record({{1, "张𠀀"}, {3, "１２３"}})});
  const std::vector<std::string> before = BuildXML(table, 2026).lines;
  // Makes sure the table does give hints; without any, the comparison below would prove little.
  EXPECT_FALSE(FindHints(table, {}).empty());
  EXPECT_EQ(BuildXML(table, 2026).lines, before);
}

// The rows BuildXML marks plain are passed over: the hints are the same
// as from every row, whatever a row's cells hold; only rows of ASCII and
// common Chinese characters without blanks are marked.
TEST(HintsTest, PlainRowsFromTheConversionChangeNoHint) {
  struct Case {
    int column;
    const char* text;
    // Whether BuildXML is expected to mark the row as plain.
    bool plain;
  } cases[] = {
      {1, "张伟", true},
      {9, "北京大学 ", false},             // a blank, removed
      {9, "北京\xE3\x80\x80大学", false},  // an ideographic space
      {1, "张𠀀", false},                  // not in GBK
      {11, "东华门大街１号", false},       // full-width, in GBK
      {15, "a&b<c>@x.cn", true},
      {1, "\xE4\xB8\x80", true},   // U+4E00, the first common one
      {1, "\xE9\xBE\xA5", true},   // U+9FA5, the last
      {1, "\xE9\xBE\xA6", false},  // U+9FA6
      {1, "\xE3\x90\x80", false},  // U+3400
      {1, "€", false},
      {1, "\xE4\xB8", false},  // cut short
      {8, "大学本科", false},  // no code: a problem, not marked
  };
  // The last case is a label without a code, which keeps BuildXML from giving a document. Running
  // with and without it checks the marks in both outcomes.
  for (const bool with_problem : {false, true}) {
    std::vector<std::vector<std::string>> rows = {
        std::vector<std::string>(15, "头")};
    for (const Case& c : cases) rows.push_back(Record({{c.column, c.text}}));
    if (!with_problem) rows.pop_back();
    for (size_t r = 1; r < rows.size(); ++r) {
      // Gives each record its own 18-digit number without working out the check character. The
      // first is 110101199003071001, whose last character should be 6, so plain rows too have
      // identity hints that must not be lost.
      rows[r][2] = "11010119900307" + std::to_string(1000 + r);
    }
    const RecordTable table = TableOf(rows);
    const BuildXMLResult result = BuildXML(table, 2026, XmlForm::kSavedBytes);
    EXPECT_EQ(result.document, !with_problem);
    // There is one mark for each record and none for the heading, so plain_rows[r] belongs to
    // rows[r + 1] and to cases[r].
    ASSERT_EQ(result.plain_rows.size(), rows.size() - 1);
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
      SCOPED_TRACE(cases[r].text);
      EXPECT_EQ(result.plain_rows[r] != 0, cases[r].plain);
    }
    const std::vector<Notice> all = FindHints(table, {});
    EXPECT_FALSE(all.empty());
    // Equality covers kinds, messages, cells and order, so passing over the marked rows may only
    // save work.
    EXPECT_EQ(FindHints(table, {}, result.plain_rows), all);
  }
}

// The check character by the weights 2^(18-i) mod 11, worked out here.
std::string WithCheck(const std::string& first17) {
  // Expects 17 ASCII digits. The weight is doubled before use, so the last digit gets 2, the one
  // before it 4, then 8, then 16 mod 11 = 5, up to 7 for the first.
  int sum = 0;
  int weight = 1;
  for (int i = 16; i >= 0; --i) {
    weight = weight * 2 % 11;
    sum += (first17[static_cast<size_t>(i)] - '0') * weight;
  }
  // For 11010119900307001 the sum is 154, which leaves 0, so the value is 12 mod 11 = 1 and the
  // number ends in 0011. A remainder of 2 gives 10, written X.
  const int value = (12 - sum % 11) % 11;
  return first17 + (value == 10 ? 'X' : static_cast<char>('0' + value));
}

// A man's 17 digits, born 1990-03-07, whose check character is X.
std::string FirstWithCheckX() {
  // Odd orders keep the 17th digit odd, as for a man, and starting at 101 keeps the order three
  // digits long. The search ends at 109, where the sum is 178 and leaves 2, so the empty result
  // below is not reached.
  for (int order = 101; order < 999; order += 2) {
    const std::string first17 = "11010119900307" + std::to_string(order);
    if (WithCheck(first17).back() == 'X') return first17;
  }
  return {};
}

// The comments beside the records give sheet rows. Row 4 has no hint of its own and appears only
// in the pair with rows 5 and 6, and row 7 has none because its document is not an identity card.
TEST(HintsTest, IdentityNumbersOfEveryRowAndOnePersonInTwoForms) {
  const std::string x = WithCheck(FirstWithCheckX());
  std::string lower_x = x;
  lower_x.back() = 'x';
  const std::string fifteen = "110101900307005";
  const std::string eighteen = WithCheck("11010119900307005");
  const RecordTable table = TableOf({
      {"姓名"},
      Record({{3, eighteen}}),                        // 2
      Record({{3, fifteen}}),                         // 3: its older form
      Record({{3, x}}),                               // 4
      Record({{3, lower_x}}),                         // 5: x in lower case
      Record({{3, lower_x}}),                         // 6: a duplicate
      Record({{3, "110101199003070"}, {2, "护照"}}),  // 7: no resident card
      Record({{3, "11010119900307001"}}),             // 8: a long number
      Record({{3, "１１０１０１１９９００３０７００１１"}}),  // 9: full-width
      Record({{3, "11010119900307"}}),                        // 10: too short
  });
  // Row 8 is named as a long number, so its 17 digits are not reported as one short. The empty
  // third argument passes over no row, and the fixed year keeps the birth year bound from moving
  // with the date of the run.
  const std::vector<Notice> hints = FindHints(table, {{8, 3}}, {}, 2024);
  std::vector<std::string> texts;
  for (const Notice& n : hints) {
    if (n.kind == NoticeKind::kIdNumber || n.kind == NoticeKind::kIdSamePerson)
      texts.push_back(NoticeText(n));
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "身份证号“" + fifteen + "”，是15位的旧号码，对应的18位号码是“" +
                    eighteen + "”：C3",
                "身份证号“" + lower_x + "”，末位的x应为大写X：C5、C6",
                "身份证号“11010119900307”，应为18位，这里是14位：C10",
                "身份证号“" + eighteen + "”与“" + fifteen +
                    "”是同一号码的15位和18位写法，可能是同一人：C2、C3",
                "身份证号“" + x + "”与“" + lower_x +
                    "”只差x的大小写，可能是同一人：C4、C5、C6",
            }));
  // The long number and the full-width number have their own hints only.
  EXPECT_EQ(std::count_if(hints.begin(), hints.end(),
                          [](const Notice& n) {
                            return n.kind == NoticeKind::kLongNumber ||
                                   n.kind == NoticeKind::kFullWidth;
                          }),
            2);
  // Rows the conversion marks plain still have their numbers looked at.
  const BuildXMLResult result = BuildXML(table, 2024, XmlForm::kSavedBytes);
  // If marked rows were skipped for identity numbers as well, the hints on this table would
  // shrink, as its faults lie in the numbers.
  EXPECT_EQ(FindHints(table, {{8, 3}}, result.plain_rows, 2024), hints);
}

TEST(HintsTest, AHeadingRowOutOfPlace) {
  const std::vector<std::string> headings = {
      "姓名",     "证件类型", "身份证号", "性别",     "出生年月",
      "民族",     "政治面貌", "学历",     "毕业院校", "户籍所在地",
      "通讯地址", "固定电话", "手机号码", "邮编",     "邮箱"};
  // Two pairs swapped leave 11 in place: too few moved to tell from a
  // school's own words. Three pairs and a column more leave 8.
  std::vector<std::string> swapped = headings;
  std::swap(swapped[3], swapped[5]);
  std::swap(swapped[12], swapped[13]);
  std::vector<std::string> moved = swapped;
  std::swap(moved[6], moved[7]);
  moved[14] = "备注";
  std::vector<std::string> few = headings;
  // Leaves nine known headings in place, with one unknown word repeated in the other six columns.
  for (size_t c = 9; c < few.size(); ++c) few[c] = "备注";
  std::vector<std::string> marked = headings;
  // A star, a blank, a colon and empty brackets around a heading must not keep it from being
  // recognised.
  marked[0] = "*姓 名：";
  marked[4] = "出生日期（）";
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> expected;
  } cases[] = {
      {"in place, in the variants", {headings, Record()}, {}},
      {"in place, with marks about them", {marked, Record()}, {}},
      {"a title row above",
       {{"2024年报名表"}, headings, Record()},
       {"第1行不是列名，列名在第2行；应删除列名上方的标题行，否则每条记录都按"
        "错误的列读取：第2行"}},
      {"two title rows above",
       {{"2024年报名表"}, {"", "某某中学"}, headings, Record()},
       {"第1行不是列名，列名在第3行；应删除列名上方的标题行，否则每条记录都按"
        "错误的列读取：第3行"}},
      {"columns moved",
       {moved, Record()},
       {"第1行的列名“民族”在D列，应在F列、“性别”在F列，应在D列、“学历”在G列，"
        "应在H列、“政治面貌”在H列，应在G列、“邮编”在M列，应在N列、“手机号码”"
        "在N列，应在M列；列的顺序不对，每条记录都按错误的列读取：D1、F1、G1、"
        "H1、M1、N1"}},
      {"a few columns swapped", {swapped, Record()}, {}},
      {"too few headings to tell", {few, Record()}, {}},
      {"no headings at all", {Record(), Record()}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> texts;
    for (const Notice& n : FindHints(TableOf(c.rows), {}, {}, 2024)) {
      // Only heading notices are compared. Rows read under the wrong heading give other kinds too,
      // for example when a heading row below a title is taken for a record.
      if (n.kind == NoticeKind::kHeading) texts.push_back(NoticeText(n));
    }
    EXPECT_EQ(texts, c.expected);
  }
}

TEST(HintsTest, IdentityHintsAreBoundedAndGrouped) {
  std::vector<std::vector<std::string>> rows = {{"姓名"}};
  // The 13 fixed digits and the four from 1000 + i / 2 make 17, one short of 18.
  for (int i = 0; i < 300; ++i) {
    // 150 distinct numbers one digit short, each twice.
    rows.push_back(
        Record({{3, "1101011990030" + std::to_string(1000 + i / 2)}}));
  }
  std::vector<Notice> ids;
  for (const Notice& n : FindHints(TableOf(rows), {}, {}, 2024)) {
    if (n.kind == NoticeKind::kIdNumber) ids.push_back(n);
  }
  // With two cells to a number, the bound of 100 cells lets 50 numbers through, and the notice for
  // the other 200 cells makes 51.
  ASSERT_EQ(ids.size(), 51u);
  EXPECT_EQ(ids[0].cells, (std::vector<SheetCell>{{2, 3}, {3, 3}}));
  EXPECT_EQ(NoticeText(ids.back()), "……另有200处未列出。");
}

// Column letters have no zero digit, so 26 is Z and 27 goes on to AA. XFD is 24 * 676 + 6 * 26 + 4
// = 16384.
TEST(NoticesTest, AddressesAndLetters) {
  EXPECT_EQ(ColumnLetters(1), "A");
  EXPECT_EQ(ColumnLetters(15), "O");
  EXPECT_EQ(ColumnLetters(26), "Z");
  EXPECT_EQ(ColumnLetters(27), "AA");
  EXPECT_EQ(ColumnLetters(16384), "XFD");
  EXPECT_EQ(CellAddress({10, 2}), "B10");
  // Column 0 stands for the whole row, the form the notice about a heading row below a title uses.
  EXPECT_EQ(CellAddress({23, 0}), "第23行");
}

}  // namespace
}  // namespace conversion
