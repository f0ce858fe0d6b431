/*
 * Feeds small pages, files from disk and generated input to ReadMarkup and compares the cells that
 * arrive in a recording sink with a list of expected texts. A page gets past the check for a
 * Workbook root and the search for "<table" before ReadHtmlTable sees it, so these tests cover
 * that choice too. Input that must be refused is judged by the ReadProblem it raises. The last
 * test reads its input twice, once with a callback for the bytes passed, and compares the two
 * results cell by cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/markup/markup_reader.h"
#include "import/testing/recording_sink.h"

namespace importer {
namespace {

// Refusals hands this function to ProblemOf. ReadMarkup itself would not fit a two-argument call
// through a pointer, as default arguments are no part of a function's type.
void ReadMarkupWhole(std::string_view bytes, CellSink& sink) {
  ReadMarkup(bytes, sink);
}

using testing::Cell;
using testing::ExpectCells;
using testing::ProblemOf;
using testing::RecordingSink;
using testing::T;

// Each call starts with an empty sink, so no cells carry over between cases. A ReadError passes
// through to the caller.
RecordingSink Read(const std::string& bytes) {
  RecordingSink sink;
  ReadMarkup(bytes, sink);
  return sink;
}

// Declares UTF-8, so that the cases built on it do not depend on how the reader guesses an
// undeclared encoding.
std::string Page(const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"></head><body>" + body +
         "</body></html>";
}

struct HtmlCase {
  const char* name;
  std::string html;
  // Rows and columns count from 1. A cell that yields no text has no entry: in "a<br><br>b",
  // "<br>", "c<br>" the second cell is left out.
  std::vector<Cell> cells;
};

TEST(HtmlTableTest, CellsAsABrowserShowsThem) {
  // Spans decide where later cells land. With colspan=3 at column 1, the next cell is at column 4.
  // With rowspan=2 colspan=2, columns 1 and 2 are taken in rows 1 and 2, so "b" goes to column 3
  // of row 2, and row 3 starts at column 1 again. In the DTD case, expanding &b; would give 10
  // times 10 letters; the cell must keep the four characters as written.
  const std::vector<HtmlCase> cases = {
      {"rows and cells",
       Page("<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>"),
       {T(1, 1, "a"), T(1, 2, "b"), T(2, 1, "c")}},
      {"white space collapses, line ends trimmed",
       Page("<table><tr><td>\n  a \t  b\n </td><td> x <br>\n   y "
            "</td></tr></table>"),
       {T(1, 1, "a b"), T(1, 2, "x\ny")}},
      {"entities and no-break spaces",
       Page("<table><tr><td>&lt;&amp;&gt; "
            "&#x4E2D;&#25991;</td><td>a&nbsp;&nbsp;b</td>"
            "<td>&nbsp;</td></tr></table>"),
       {T(1, 1, "<&> 中文"), T(1, 2, "a  b"), T(1, 3, " ")}},
      {"br: inside, doubled, closing the cell",
       Page("<table><tr><td>a<br><br>b</td><td><br></td><td>c<br></td></tr></"
            "table>"),
       {T(1, 1, "a\n\nb"), T(1, 3, "c")}},
      {"block elements break lines",
       Page(
           "<table><tr><td><div>a</div><div>b</div><p>c</p></td></tr></table>"),
       {T(1, 1, "a\nb\nc")}},
      {"colspan advances columns",
       Page("<table><tr><td "
            "colspan=3>t</td><td>x</td></tr><tr><td>a</td><td>b</td></tr></"
            "table>"),
       {T(1, 1, "t"), T(1, 4, "x"), T(2, 1, "a"), T(2, 2, "b")}},
      {"rowspan takes the cells below",
       Page("<table><tr><td rowspan=2 colspan=2>m</td><td>a</td></tr>"
            "<tr><td>b</td></tr><tr><td>c</td></tr></table>"),
       {T(1, 1, "m"), T(1, 3, "a"), T(2, 3, "b"), T(3, 1, "c")}},
      {"nested table adds its text to the cell",
       Page("<table><tr><td>a<table><tr><td>in</td><td>ner</td></tr></table>b</"
            "td>"
            "<td>z</td></tr></table>"),
       {T(1, 1, "a\nin ner\nb"), T(1, 2, "z")}},
      {"scripts, styles and comments are not text",
       Page("<table><tr><td>a<script>var x='no';</script><style>td{}</style>"
            "<!-- note -->b</td></tr></table>"),
       {T(1, 1, "ab")}},
      {"only the first table",
       Page("<p>intro</p><table><tr><td>1</td></tr></table><table><tr><td>2</"
            "td></tr></table>"),
       {T(1, 1, "1")}},
      {"tag soup: unclosed cells and rows, cell before any row",
       Page("<table><td>x<tr><td>a<td>b<tr><td>c</table>"),
       {T(1, 1, "x"), T(2, 1, "a"), T(2, 2, "b"), T(3, 1, "c")}},
      {"pre keeps its white space",
       Page("<table><tr><td><pre>a  b\r\nc</pre></td></tr></table>"),
       {T(1, 1, "a  b\nc")}},
      {"entities a DTD declares stay unexpanded",
       "<!DOCTYPE html [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><table><tr><td>&b;</td></tr></"
       "table>",
       {T(1, 1, "&b;")}},
      {"upper-case tags",
       "<HTML><BODY><TABLE><TR><TD>A</TD></TR></TABLE></BODY></HTML>",
       {T(1, 1, "A")}},
  };
  for (const HtmlCase& c : cases) {
    // Names the case in a failure message, which would otherwise show the same source line for
    // every case.
    SCOPED_TRACE(c.name);
    ExpectCells(Read(c.html), c.cells);
  }
}

// Every page must give the same two characters, whichever way its encoding is found: by a
// declaration, by a byte-order mark or from the bytes alone.
TEST(HtmlTableTest, EncodingFromDeclarationOrContent) {
  // Two bytes for each character. They are not valid UTF-8, since D5 opens a two-byte sequence and
  // C5 cannot continue one; that is what lets the page without a declaration be told as GBK.
  const std::string gbk_name = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The two pages without a declaration differ only in the bytes of the name, so the content alone
  // must decide. In the byte-order mark case the six UTF-8 bytes would pair up into three wrong
  // characters if the meta tag won.
  const std::vector<Case> cases = {
      {"meta http-equiv gb2312",
       "<html><head><meta http-equiv=Content-Type content=\"text/html; "
       "charset=gb2312\">"
       "</head><body><table><tr><td>" +
           gbk_name + "</td></tr></table></body></html>"},
      {"meta charset gbk",
       "<meta charset='GBK'><table><tr><td>" + gbk_name + "</td></tr></table>"},
      {"meta charset gb18030", "<meta charset=gb18030><table><tr><td>" +
                                   gbk_name + "</td></tr></table>"},
      {"no declaration, not UTF-8: GBK",
       "<table><tr><td>" + gbk_name + "</td></tr></table>"},
      {"no declaration, UTF-8", "<table><tr><td>张三</td></tr></table>"},
      {"byte-order mark beats a wrong meta",
       "\xEF\xBB\xBF<meta charset=gbk><table><tr><td>张三</td></tr></table>"},
      {"XML declaration (XHTML)",
       "<?xml version=\"1.0\" "
       "encoding=\"GB2312\"?><html><body><table><tr><td>" +
           gbk_name + "</td></tr></table></body></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCells(Read(c.bytes), {T(1, 1, "张三")});
  }
}

// Declared encodings go through the table of labels; a label outside it
// reads as UTF-8.
TEST(HtmlTableTest, DeclaredEncodingsOtherThanGbk) {
  // The cell's bytes are in the encoding named by the charset, the expected text in UTF-8. The
  // four-byte gb18030 case works out as 5*12600 + 4*1260 + 49*10 + 5 = 68535, and adding 65536
  // gives 134071, which is U+20BB7. Under the unknown label D5 and C5 are each a lead byte without
  // its continuation, hence two replacement characters.
  struct Case {
    const char* charset;
    std::string cell_bytes;
    std::string text;
  } cases[] = {
      {"big5", "\xA4\xA4\xA4\xE5", "中文"},
      {"shift_jis", "\x93\xFA\x96\x7B", "日本"},
      {"windows-1251", "\xCF\xF0\xE8", "При"},
      {"gb18030", "\x95\x34\xB2\x35", "\xF0\xA0\xAE\xB7"},  // U+20BB7
      {"gbk", "\xAA\xA1", "\xEE\x80\x80"},  // a user-defined pair: U+E000
      {"iso-8859-1", "\x80", "€"},  // read as windows-1252, as browsers do
      {"x-unknown", "张三", "张三"},
      {"x-unknown", "\xD5\xC5", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf-16", "张三", "张三"},  // an 8-bit page cannot be UTF-16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    // Everything around the cell is ASCII, so one wrapper serves all these charsets. The label
    // stands unquoted in the attribute and must hold no blank.
    ExpectCells(Read(std::string("<meta charset=") + c.charset +
                     "><table><tr><td>" + c.cell_bytes + "</td></tr></table>"),
                {T(1, 1, c.text)});
  }
}

TEST(HtmlTableTest, MalformedUtf8BecomesReplacementCharacters) {
  // The literals are split before "b" because it is a hex digit and would be taken into the \x
  // escape. FF occurs nowhere in UTF-8, so it becomes one U+FFFD and the letters around it stay.
  ExpectCells(Read("<meta charset=utf-8><table><tr><td>a\xFF"
                   "b</td></tr></table>"),
              {T(1, 1,
                 "a\xEF\xBF\xBD"
                 "b")});
}

TEST(HtmlTableTest, GbkWebSystemExport) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("markup/testdata/gbk_web_export.xls"));
  // Without bytes there is nothing to compare; stopping here shows the fixture as the cause, not a
  // complaint about a page without a table.
  ASSERT_FALSE(bytes.empty());
  // The 18-digit numbers in column 3 must arrive as text: a double is exact only up to about 16
  // digits and would change the last ones. Row 4 has no entry for column 2.
  ExpectCells(Read(bytes), {
                               T(1, 1, "考生报名信息"),
                               T(2, 1, "姓名"),
                               T(2, 2, "证件类型"),
                               T(2, 3, "身份证号"),
                               T(2, 4, "性别"),
                               T(3, 1, "张三"),
                               T(3, 2, "身份证"),
                               T(3, 3, "110101199001011234"),
                               T(3, 4, "男"),
                               T(4, 1, "李 四"),
                               T(4, 3, "110101199002021234"),
                               T(4, 4, "女"),
                               T(5, 1, "王 五"),
                               T(5, 2, "<无> & 其他"),
                               T(5, 3, " "),
                               T(5, 4, "男\n（备注）"),
                           });
}

// LibreOffice's HTML export: every cell as shown text, comments hidden,
// empty cells written as <br>.
TEST(HtmlTableTest, LibreOfficeExport) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("markup/testdata/libreoffice_types.html"));
  ASSERT_FALSE(bytes.empty());
  // Numbers, dates and errors are expected as text too, since a page holds only what was shown.
  // Rows without text still count: nothing is listed for row 10, yet the next entry stands in row
  // 11.
  std::vector<Cell> cells = {T(1, 1, "文本"),
                             T(1, 2, "前后空格"),
                             T(1, 3, "a b"),
                             T(1, 4, "第一行\n第二行"),
                             T(1, 5, "制表 符"),
                             T(2, 1, "13800138000"),
                             T(2, 2, "0.5"),
                             T(2, 3, "0.00001"),
                             T(2, 4, "-3.25"),
                             T(2, 5, "1.23456789012346E+017"),
                             T(3, 1, "2024-03-05"),
                             T(3, 2, "2024-03-05 10:20:30"),
                             T(3, 3, "12:30:00"),
                             T(3, 4, "1900-03-01"),
                             T(3, 5, "1990年12月31日"),
                             T(4, 1, "¥12.50"),
                             T(4, 2, "12.5%"),
                             T(4, 3, "1"),
                             T(4, 4, "0"),
                             T(4, 5, "#DIV/0!"),
                             T(11, 3, "空行之后"),
                             T(12, 1, "合并"),
                             T(12, 3, "x")};
  for (uint32_t c = 1; c <= 5; ++c) cells.push_back(T(5, c, "同"));
  // Column 2 has no entry in these rows. The two loops add 5 and 8 cells to the 23 above, 36 in
  // all, and the list is not in sheet order.
  for (uint32_t r = 6; r <= 9; ++r) {
    cells.push_back(T(r, 1, "重复"));
    cells.push_back(T(r, 3, "7"));
  }
  ExpectCells(Read(bytes), cells);
}

TEST(HtmlTableTest, ExcelWebPageFromCorpus) {
  const std::string path = testing::CorpusPath("sheetjs_excel_html.htm.xls");
  const std::string bytes = testing::ReadFileBytes(path);
  // A corpus file may be absent, so the test is skipped here, where a missing fixture fails.
  if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << path;
  // The two texts in column 2 differ by one line break: a doubled break must keep its empty line.
  ExpectCells(Read(bytes),
              {T(1, 1, "Normal"), T(1, 2, "abc\ndef"), T(2, 1, "Formula"),
               T(2, 2, "abc\n\ndef"), T(3, 1, "Test")});
}

TEST(HtmlTableTest, Refusals) {
  struct Case {
    const char* name;
    std::string bytes;
    ReadProblem problem;
  };
  // The search for "<table" in ReadMarkup does not know comments, so the page with the tag in a
  // comment gets through to ReadHtmlTable, and the refusal has to come from there. The page
  // without a table and the plain XML are turned away before that.
  const std::vector<Case> cases = {
      {"page without a table", Page("<p>no table here</p>"),
       ReadProblem::kNotWorkbook},
      {"table tag in a comment only", "<html><!-- <table> --><p>x</p></html>",
       ReadProblem::kNotWorkbook},
      {"plain XML", "<?xml version=\"1.0\"?><root><a>1</a></root>",
       ReadProblem::kNotWorkbook},
      {"nesting 100000 deep",
       "<table><tr><td>" +
           [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "<div>";
             return s + "x";
           }(),
       ReadProblem::kTooLarge},
      {"text beyond the last column",
       [] {
         std::string s = "<table><tr>";
         // 17 cells of 1000 columns put "x" at column 17001, past the 16384 columns of an .xlsx
         // worksheet; 16 such cells would leave it at 16001, still inside. The wide cells are
         // empty, so it is the text of the last one that counts.
         for (int i = 0; i < 17; ++i) s += "<td colspan=1000></td>";
         return s + "<td>x</td></tr></table>";
       }(),
       ReadProblem::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProblemOf(ReadMarkupWhole, c.bytes), c.problem);
  }
}

// Pages and XML spreadsheets of several steps of kPassedStep are read in
// order: the ends told only grow (after the checks' passes from the
// start), up to the last piece, and the cells are those of a whole read, cells
// whose text runs over a line end at a step's end included.
TEST(MarkupStepsTest, ReadInStepsTheCellsOfAWholeRead) {
  // Builds input of at least three steps, one cell to a row. The line end inside each cell lets a
  // step end in the middle of its text.
  const auto rows = [](const std::string& head, const std::string& cell_open,
                       const std::string& cell_close, const std::string& tail,
                       const std::string& name) {
    std::string s = head;
    for (size_t row = 0; s.size() < 3 * kPassedStep; ++row) {
      // The padding runs from 0 to 88 letters and starts again, so row ends do not fall at regular
      // distances. Row 90 has 90 % 89 = 1 letter: its text is the name, "90", a line end and "z".
      s += cell_open + name + std::to_string(row) + "\n" +
           std::string(row % 89, 'z') + cell_close + "\n";
    }
    return s + tail;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"web page, UTF-8",
       rows("<html><body><table>\n", "<tr><td>", "</td></tr>",
            "</table></body></html>\n", "张三")},
      {"web page, GBK by its bytes",
       rows("<html><body><table>\n", "<tr><td>", "</td></tr>",
            "</table></body></html>\n", "\xD5\xC5\xC8\xFD")},
      {"XML spreadsheet",
       rows("<?xml version=\"1.0\"?>\n<Workbook "
            "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
            "<Worksheet ss:Name=\"S\"><Table>\n",
            "<Row><Cell><Data ss:Type=\"String\">", "</Data></Cell></Row>",
            "</Table></Worksheet></Workbook>\n", "张三")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink whole;
    ReadMarkup(c.bytes, whole);
    // Keeps the comparison below from passing on two nearly empty results.
    ASSERT_GT(whole.cells.size(), 100000u);
    RecordingSink stepped;
    std::vector<size_t> ends;
    ReadMarkup(c.bytes, stepped, {}, [&](size_t end) { ends.push_back(end); });
    // Must hold before the loop, which moves w along without checking for the end.
    ASSERT_EQ(stepped.cells.size(), whole.cells.size());
    auto w = whole.cells.begin();
    for (const auto& [at, value] : stepped.cells) {
      ASSERT_EQ(at, w->first);
      ASSERT_EQ(value.kind, w->second.kind);
      ASSERT_EQ(value.text, w->second.text);
      ++w;
    }
    // Fatal, because ends.back() needs an element.
    ASSERT_FALSE(ends.empty());
    // The last piece, where a page's table ends and its reading with it,
    // may go untold.
    EXPECT_GE(ends.back() + kPassedStep + 200, c.bytes.size());
    size_t restarts = 0;
    for (size_t k = 1; k < ends.size(); ++k) {
      if (ends[k] < ends[k - 1]) ++restarts;
      // After a restart the growth counts from 0, otherwise from the end told before. Steps end
      // after a line end, so their length varies by part of a line; the longest repeated line has
      // 88 + 20 + 1 = 109 bytes, within the 200 allowed.
      EXPECT_LE(ends[k] - (ends[k] < ends[k - 1] ? 0 : ends[k - 1]),
                kPassedStep + 200);
    }
    EXPECT_LE(restarts, 2u);  // a check of the whole, the table tag's search
  }
}

// --- XML Spreadsheet 2003 ---

}  // namespace
}  // namespace importer
