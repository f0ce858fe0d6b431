#include "conversion/build_xml.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "conversion/check_field.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"

namespace conversion {
namespace {

constexpr int kYear = 2026;

RecordTable TableOf(const std::vector<std::vector<std::string>>& rows,
                    int columns = 15) {
  RecordTable table(static_cast<int>(rows.size()), columns);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    }
  }
  return table;
}

// A record that passes every check, with identity card number `id`.
std::vector<std::string> Valid(std::string id) {
  return {"张伟",        "身份证",       std::move(id),   "男",
          "1990-03-07",  "汉族",         "共青团员",      "本科",
          "北京大学",    "北京市东城区", "东华门大街1号", "010-65550101",
          "13800138000", "100010",       "zw@example.com"};
}

TEST(BuildXmlTest, HeadingOnlyGivesFiveLines) {
  const auto lines = BuildXML(TableOf({{"姓名", "", "身份证号"}}), kYear);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "<?xml version=\"1.0\" encoding=\"GBK\" ?>", "  <examinfo>",
                "    <exam-score>", "    </exam-score>", "  </examinfo>"}));
  EXPECT_TRUE(IsXmlDocument(lines));
}

TEST(BuildXmlTest, RecordLineHoldsEveryFieldInColumnOrder) {
  std::vector<std::string> row = {
      "张 伟",       "身份证",        "110101199003071234",
      "男",          " 1990-03-07\t", "汉族",
      "共青团员",    "本科",          "北京\xE3\x80\x80大学",
      "北京市",      "地址\r\n1号",   "",
      "13800138000", "100010",        "a&b<c>d"};
  const auto lines =
      BuildXML(TableOf({std::vector<std::string>(15, "头"), row}), kYear);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(
      lines[3],
      "      <one-exam><name>张伟</name><identity_type>1</identity_type>"
      "<id_card>110101199003071234</id_card><sex>1</sex>"
      "<birthday>1990-03-07</birthday><nation>1</nation><polity>3</polity>"
      "<culture>30</culture><grad_school>北京大学</grad_school>"
      "<domicile>北京市</domicile><message_addr>地址1号</message_addr>"
      "<phone></phone><mobile>13800138000</mobile><post>100010</post>"
      "<email>a&amp;b&lt;c&gt;d</email>      </one-exam>");
  EXPECT_EQ(lines[4], "    </exam-score>");
  EXPECT_EQ(lines[5], "  </examinfo>");
}

TEST(BuildXmlTest, FewerColumnsGiveFewerElements) {
  const auto lines =
      BuildXML(TableOf({{"h", "h"}, {"张伟", "护照"}}, 2), kYear);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3],
            "      <one-exam><name>张伟</name><identity_type>5</identity_type>"
            "      </one-exam>");
}

TEST(BuildXmlTest, AnyProblemReplacesTheDocumentByTheReport) {
  auto second = Valid("X1");
  second[0] = "";
  auto third = Valid("X1");
  third[3] = "M";
  const auto lines = BuildXML(TableOf({std::vector<std::string>(15, "heading"),
                                       Valid("X1"), second, third}),
                              kYear);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "导入的EXECL文件数据出错：", "第3行，第1列，A3数据为空！",
                "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！",
                "(第4行，第3列)与(第2行，第3列)重复，C4与C2数据重复！",
                "(第4行，第3列)与(第3行，第3列)重复，C4与C3数据重复！",
                "第4行，第4列，D4出错！"}));
  EXPECT_FALSE(IsXmlDocument(lines));
}

TEST(BuildXmlTest, HeadingRowIsNeverChecked) {
  std::vector<std::string> heading(15, "");
  const auto lines = BuildXML(TableOf({heading, Valid("1")}), kYear);
  EXPECT_TRUE(IsXmlDocument(lines));
  EXPECT_EQ(lines.size(), 6u);
}

TEST(BuildXmlTest, IdCardComparedAfterCleaning) {
  const auto lines = BuildXML(TableOf({std::vector<std::string>(15, "h"),
                                       Valid("11 22"), Valid("1122")}),
                              kYear);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！");
}

TEST(BuildXmlTest, SixteenthColumnFailsWithListIndex) {
  RecordTable table(2, 16);
  try {
    BuildXML(table, kYear);
    FAIL() << "no failure";
  } catch (const base::Failure& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (15)");
  }
}

TEST(IsXmlDocumentTest, DeclarationFirstLetterCaseIgnored) {
  EXPECT_TRUE(IsXmlDocument({"<?XML VERSION=\"1.0\" ENCODING=\"gbk\" ?>"}));
  EXPECT_FALSE(IsXmlDocument({}));
  EXPECT_FALSE(IsXmlDocument({"导入的EXECL文件数据出错："}));
  EXPECT_FALSE(IsXmlDocument({"<?xml version=\"1.0\" encoding=\"GBK\"?>"}));
}

TEST(StripBlanksTest, RemovesControlsSpacesAndIdeographicSpaces) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"张 伟", "张伟"},
      {"张\xE3\x80\x80伟", "张伟"},
      {std::string("a\0b\x1F"
                   "c\x7F",
                   6),
       "abc\x7F"},
      {"\xE3\x80\x80\xE3\x80\x80", ""},
      {"１２", "１２"},
      // Longer than a word, blanks at and across its edges.
      {"abcdefgh ijklmnop", "abcdefghijklmnop"},
      {"abcdefghijklmno\t", "abcdefghijklmno"},
      {"abcdefg\xE3\x80\x80hijklmnop", "abcdefghijklmnop"},
      {"ひらがなカタカナ漢字",
       "ひらがなカタカナ漢字"},  // E3 lead bytes, no blank
      {"user12345678@example.com", "user12345678@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(StripBlanks(c.in), c.out);
    EXPECT_EQ(HasBlanks(c.in), c.in != c.out);
  }
  EXPECT_EQ(TrimBlanks("  a b \n"), "a b");
}

// The report as the checks give it one cell after another, for comparing
// with the conversion of large tables, which works on many rows at once.
std::vector<std::string> SequentialReport(const RecordTable& table) {
  ErrorList errors{"导入的EXECL文件数据出错："};
  IdCardList ids;
  for (int r = 1; r < table.RowCount(); ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) {
      const std::string converted = CheckField(
          StripBlanks(table.Cell(c, r)), r + 1, c + 1, errors, ids, kYear);
      if (c == 2) ids.Append(converted);
    }
  }
  return errors;
}

TEST(BuildXmlTest, LargeTablesReportLikeOneCellAfterAnother) {
  struct Case {
    const char* name;
    int every;  // a problem in every n-th record
  } cases[] = {{"many problems", 7}, {"few problems", 9973}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int records = 30000;
    RecordTable table(records + 1, 15);
    for (int r = 1; r <= records; ++r) {
      std::vector<std::string> row = Valid("ID" + std::to_string(r));
      if (r % c.every == 0) {
        row[r % 15] = "";                              // some empty field
        row[2] = "ID" + std::to_string(r % 5000 + 1);  // a number seen before
        if (r % (3 * c.every) == 0) row[2] = "";       // or an empty one
      }
      for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
    }
    const auto lines = BuildXML(table, kYear);
    EXPECT_EQ(lines, SequentialReport(table));
  }
}

TEST(BuildXmlTest, LargeValidTableKeepsRowOrder) {
  const int records = 20000;
  RecordTable table(records + 1, 15);
  for (int r = 1; r <= records; ++r) {
    const auto row = Valid(std::to_string(r));
    for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
  }
  const auto lines = BuildXML(table, kYear);
  ASSERT_EQ(lines.size(), static_cast<size_t>(records) + 5);
  for (int r = 1; r <= records; r += 997) {
    EXPECT_NE(lines[r + 2].find("<id_card>" + std::to_string(r) + "</id_card>"),
              std::string::npos);
  }
  EXPECT_EQ(lines.back(), "  </examinfo>");
}

// Converting for saving gives exactly the bytes the lines would be saved
// as, or the same report.
TEST(BuildSavedXmlTest, SameBytesAsTheLinesSaved) {
  struct Case {
    const char* name;
    int records;
    int problem_at;  // a record with an empty name; 0 for none
  } cases[] = {{"heading only", 0, 0},
               {"small", 3, 0},
               {"large, on several threads", 20000, 0},
               {"small with a problem", 3, 2},
               {"large with a problem late", 20000, 19999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table(c.records + 1, 15);
    table.SetCell(0, 0, "姓名");
    for (int r = 1; r <= c.records; ++r) {
      std::vector<std::string> row = Valid(std::to_string(r));
      row[10] =
          "地址\xE4\xB6\xAE & <" + std::to_string(r) + ">";  // GBK lacks U+4DAE
      if (r == c.problem_at) row[0] = "";
      for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
    }
    const std::vector<std::string> lines = BuildXML(table, kYear);
    const SavedXML saved = BuildSavedXML(table, kYear);
    if (c.problem_at != 0) {
      EXPECT_EQ(saved.lines, lines);
      EXPECT_TRUE(saved.saved.empty());
      continue;
    }
    ASSERT_TRUE(IsXmlDocument(saved.lines));
    std::string bytes;
    for (const std::string& part : saved.saved) bytes += part;
    EXPECT_EQ(bytes, SavedFileBytes(lines));
  }
}

}  // namespace
}  // namespace conversion
