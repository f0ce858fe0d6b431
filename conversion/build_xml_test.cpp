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
  const auto lines = BuildXML(TableOf({{"姓名", "", "身份证号"}}), kYear).lines;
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
      BuildXML(TableOf({std::vector<std::string>(15, "头"), row}), kYear).lines;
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
      BuildXML(TableOf({{"h", "h"}, {"张伟", "护照"}}, 2), kYear).lines;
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
                              kYear)
                         .lines;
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
  const auto lines = BuildXML(TableOf({heading, Valid("1")}), kYear).lines;
  EXPECT_TRUE(IsXmlDocument(lines));
  EXPECT_EQ(lines.size(), 6u);
}

TEST(BuildXmlTest, IdCardComparedAfterCleaning) {
  const auto lines = BuildXML(TableOf({std::vector<std::string>(15, "h"),
                                       Valid("11 22"), Valid("1122")}),
                              kYear)
                         .lines;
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
    std::string room = "left over";
    const std::string_view cleaned = StripBlanks(c.in, room);
    EXPECT_EQ(cleaned, c.out);
    // A cell without blanks is given back as it is, not copied.
    EXPECT_EQ(cleaned.data() == c.in.data(), c.in == c.out);
  }
  EXPECT_EQ(TrimBlanks("  a b \n"), "a b");
}

// The report as the checks give it one cell after another, for comparing
// with the conversion of large tables, which works on many rows at once.
ErrorReport SequentialReport(const RecordTable& table) {
  ErrorList errors;
  IdCardList ids;
  std::string room;
  for (int r = 1; r < table.RowCount(); ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) {
      const std::string_view converted =
          CheckField(StripBlanks(table.Cell(c, r), room), r + 1, c + 1, errors,
                     ids, kYear);
      if (c == 2) ids.Append(converted);
    }
  }
  return std::move(errors).TakeReport();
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
    const BuildXMLResult result = BuildXML(table, kYear);
    const ErrorReport expected = SequentialReport(table);
    EXPECT_FALSE(result.document);
    EXPECT_EQ(result.lines, expected.lines);
    EXPECT_EQ(result.cells, expected.cells);
  }
}

// However many problems a table has, the report lists the first
// ErrorList::kMaxListed of them, in the order one cell after another gives,
// and counts the rest in its last line.
TEST(BuildXmlTest, ReportListsItsBoundAndCountsTheRest) {
  struct Case {
    const char* name;
    int records;
    bool one_cell;  // only the name filled in; otherwise valid records
    const char* id_card;
    const char* last_line;  // empty: not checked but against the sequence
  } cases[] = {
      // 600 * 599 / 2 repeats, 100,000 of them listed; 9000 empty numbers
      // and 9000 * 8999 / 2 repeats.
      {"every number equal", 600, false, "110101199003071234",
       "……另有79700个问题未列出。"},
      {"every number empty, on several threads", 9000, false, "",
       "……另有40404500个问题未列出。"},
      {"one cell a row, on several threads", 20000, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table(c.records + 1, 15);
    for (int r = 1; r <= c.records; ++r) {
      if (c.one_cell) {
        table.SetCell(0, r, "人员" + std::to_string(r));
        continue;
      }
      const std::vector<std::string> row = Valid(c.id_card);
      for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
    }
    const BuildXMLResult result = BuildXML(table, kYear);
    ASSERT_EQ(result.lines.size(), ErrorList::kMaxListed + 2);
    ASSERT_EQ(result.cells.size(), result.lines.size());
    if (*c.last_line != '\0') {
      EXPECT_EQ(result.lines.back(), c.last_line);
    }
    const ErrorReport expected = SequentialReport(table);
    EXPECT_EQ(result.lines, expected.lines);
    EXPECT_EQ(result.cells, expected.cells);
  }
}

// Every line of a report names the cell it is about: a check message its
// own cell, a repeated number the later of the two.
TEST(BuildXmlTest, EveryReportLineNamesItsCell) {
  RecordTable table(4, 15);
  const std::vector<std::string> good = Valid("110101199003071234");
  for (int r = 1; r < 4; ++r) {
    for (int c = 0; c < 15; ++c) table.SetCell(c, r, good[c]);
  }
  table.SetCell(0, 1, "");             // row 2, column 1: empty name
  table.SetCell(12, 2, "1380013800");  // row 3, column 13: short mobile
  table.SetCell(2, 2, "1");            // row 3, column 3
  table.SetCell(2, 3, "1");            // row 4 repeats row 3's number
  table.SetCell(7, 3, "XYZ");          // row 4, column 8: no such label
  const BuildXMLResult result = BuildXML(table, kYear);
  ASSERT_FALSE(result.document);
  ASSERT_EQ(result.lines.size(), 5u);
  const std::vector<ProblemCell> expected = {
      {}, {2, 1}, {3, 13}, {4, 3}, {4, 8}};
  EXPECT_EQ(result.cells, expected);
  EXPECT_TRUE(BuildXML(TableOf({good, good}), kYear).cells.empty());
}

TEST(BuildXmlTest, LargeValidTableKeepsRowOrder) {
  const int records = 20000;
  RecordTable table(records + 1, 15);
  for (int r = 1; r <= records; ++r) {
    const auto row = Valid(std::to_string(r));
    for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
  }
  const auto lines = BuildXML(table, kYear).lines;
  ASSERT_EQ(lines.size(), static_cast<size_t>(records) + 5);
  for (int r = 1; r <= records; r += 997) {
    EXPECT_NE(lines[r + 2].find("<id_card>" + std::to_string(r) + "</id_card>"),
              std::string::npos);
  }
  EXPECT_EQ(lines.back(), "  </examinfo>");
}

// Converting for saving gives exactly the bytes the lines would be saved
// as, or the same report.
TEST(BuildXmlTest, SavedBytesAreTheLinesSaved) {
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
    const std::vector<std::string> lines = BuildXML(table, kYear).lines;
    const BuildXMLResult saved = BuildXML(table, kYear, XmlForm::kSavedBytes);
    if (c.problem_at != 0) {
      EXPECT_FALSE(saved.document);
      EXPECT_EQ(saved.lines, lines);
      EXPECT_TRUE(saved.saved.empty());
      continue;
    }
    ASSERT_TRUE(saved.document);
    EXPECT_TRUE(saved.lines.empty());
    std::string bytes;
    for (const std::string& part : saved.saved) bytes += part;
    EXPECT_EQ(bytes, SavedFileBytes(lines));
  }
}

// A record whose cells hold megabytes is written slice by slice: its line
// is the one a small record's rule gives, its saved bytes those of the
// line, wherever a slice ends among characters that are escaped, that GBK
// lacks or that take three bytes.
TEST(BuildXmlTest, CellsOfMegabytesGiveTheSameLine) {
  const std::string unit =
      "北京&<>大学\xE4\xB6\xAE"
      "ab";  // GBK lacks U+4DAE
  std::string school;
  while (school.size() < (size_t{3} << 20)) school += unit;
  const struct {
    const char* name;
    int column;  // where the large text stands
    bool problem;
  } cases[] = {
      {"school", 8, false},
      {"address and school", 10, false},
      {"with an empty name", 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> row = Valid("110101199003071234");
    row[static_cast<size_t>(c.column)] = school;
    if (c.column == 10) row[8] = school + "x";
    if (c.problem) row[0] = "";
    const RecordTable table =
        TableOf({std::vector<std::string>(15, "头"), row});
    const BuildXMLResult lines = BuildXML(table, kYear);
    const BuildXMLResult saved = BuildXML(table, kYear, XmlForm::kSavedBytes);
    ASSERT_EQ(lines.document, !c.problem);
    if (c.problem) {
      EXPECT_EQ(saved.lines, lines.lines);
      EXPECT_TRUE(saved.saved.empty());
      continue;
    }
    ASSERT_EQ(lines.lines.size(), 6u);
    const std::string escaped = EscapeMarkup(school);
    EXPECT_NE(lines.lines[3].find(
                  "<grad_school>" +
                  (c.column == 10 ? EscapeMarkup(school + "x") : escaped) +
                  "</grad_school>"),
              std::string::npos);
    std::string bytes;
    for (const std::string& part : saved.saved) bytes += part;
    EXPECT_EQ(bytes, SavedFileBytes(lines.lines));
  }
}

// Takes parts until it has taken `limit` of them, then refuses.
class CollectingSink : public SavedSink {
 public:
  explicit CollectingSink(size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Take(std::string_view part) override {
    if (taken == limit_) return false;
    ++taken;
    bytes += part;
    return true;
  }
  std::string bytes;
  size_t taken = 0;

 private:
  size_t limit_;
};

// A sink gets the document's bytes in order, round by round, and the
// parts it did not take are the rest; a problem in a later round still
// gives the report, whatever the sink took before.
TEST(BuildXmlTest, SinkTakesTheSavedBytesInOrder) {
  const int records = 140000;  // more than one round of rows
  RecordTable table(records + 1, 15);
  table.SetCell(0, 0, "姓名");
  for (int r = 1; r <= records; ++r) {
    const std::vector<std::string> row = Valid(std::to_string(r));
    for (int col = 0; col < 15; ++col) table.SetCell(col, r, row[col]);
  }
  const BuildXMLResult whole = BuildXML(table, kYear, XmlForm::kSavedBytes);
  ASSERT_TRUE(whole.document);
  std::string expected;
  for (const std::string& part : whole.saved) expected += part;

  CollectingSink sink;
  const BuildXMLResult streamed =
      BuildXML(table, kYear, XmlForm::kSavedBytes, &sink);
  ASSERT_TRUE(streamed.document);
  EXPECT_GT(sink.taken, 2u);
  std::string bytes = sink.bytes;
  for (const std::string& part : streamed.saved) bytes += part;
  EXPECT_EQ(bytes, expected);

  // A sink that fails stops the bytes; the check goes on.
  CollectingSink refusing(1);
  const BuildXMLResult refused =
      BuildXML(table, kYear, XmlForm::kSavedBytes, &refusing);
  EXPECT_TRUE(refused.document);
  EXPECT_EQ(refusing.taken, 1u);

  table.SetCell(0, records - 1, "");
  const std::vector<std::string> report = BuildXML(table, kYear).lines;
  CollectingSink late;
  const BuildXMLResult failed =
      BuildXML(table, kYear, XmlForm::kSavedBytes, &late);
  EXPECT_FALSE(failed.document);
  EXPECT_EQ(failed.lines, report);
  EXPECT_TRUE(failed.saved.empty());
  EXPECT_GT(late.taken, 0u);  // the first round went out before the problem
}

}  // namespace
}  // namespace conversion
