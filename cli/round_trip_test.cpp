// The workbooks that go back to the senders, read back by the import: a
// marked copy holds the records where they were, its marks change nothing
// of a conversion, and the template filled in converts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "import/testing/read_file.h"
#include "import/zip/zip_archive.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace cli {
namespace {

using importer::testing::ReadFileBytes;

namespace fs = std::filesystem;

// What one run leaves: the value RunExcel2Xml returned and the text it wrote to each of its two
// streams.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs the converter inside the test process and captures its streams, so that two runs can be
// compared byte for byte.
Outcome Excel2Xml(std::vector<std::string> args) {
  // The year is pinned, so the outcome does not shift with the clock of the machine.
  args.insert(args.begin(), "--current-year=2026");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunExcel2Xml(args, out, err);
  return {code, out.str(), err.str()};
}

// The text of part `name` of the .xlsx at `path`.
std::string Part(const fs::path& path, const std::string& name) {
  // The bytes stay in a named string that outlives the archive reading them.
  const std::string bytes = ReadFileBytes(path);
  const importer::ZipArchive zip(bytes);
  // An absent part reads as empty text, so a caller's search for a string in it fails as a plain
  // expectation.
  return zip.Has(name) ? zip.ReadAll(name) : std::string();
}

// True when the shell runs `command` with exit status 0. The redirection needs a POSIX shell, so
// the callers stand in the part left out on Windows.
bool Have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The 15 headings in column order A to O: the number is column C, the birth date E and the mobile
// number M, which the cell names in the expectations below rely on.
const char kHeading[] =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件";

// One CSV line of 15 fields without its line break, which the caller adds. Nothing is quoted, so a
// comma in an argument would shift the fields after it.
std::string Record(const std::string& name, const std::string& id,
                   const std::string& nation = "汉族",
                   const std::string& mobile = "13800138000") {
  return name + ",身份证," + id + ",男,1990-03-07," + nation +
         ",群众,本科,某大学,北京,北京东城,010-1234," + mobile +
         ",100010,a@b.cn";
}

// Gives each test an empty directory of its own and removes it with all that the test wrote, so a
// test may count the files it finds there.
class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_round_trip_" + std::to_string(GetCurrentProcessId()));
    // Process numbers are used again, so a directory of that name may be left from an earlier run;
    // its files would spoil the count of entries.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    char tmpl[] = "/tmp/e2x_round_trip_XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the writable array, and creates the
    // directory itself.
    dir_ = mkdtemp(tmpl);
#endif
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps line ends and GBK or ZIP bytes as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A workbook with problems, hints, a row below the end of the scan and a
  // column past the 15th.
  fs::path Troubled() {
    // Row 3 lacks its name and repeats the number of row 2. Row 4 has full-width digits, a nation
    // label that gives a hint and a mobile number of 10 digits. Row 5 is blank, with row 6 below
    // it, and column P holds the text past the 15th column.
    return Write("学校.csv",
                 std::string(kHeading) + ",备注\n" +
                     Record("张伟", "110101199003071234") + ",转学\n" +
                     Record("", "110101199003071234") + "\n" +
                     Record("李娜", "３１０１０４１９９５１１２０４３２１",
                            "汉", "1380013800") +
                     "\n" + ",,,,,,,,,,,,,,,\n" + "王芳,,,,,,\n");
  }
  fs::path dir_;
};

TEST_F(RoundTripTest, MarkedCopyReadsBackAsTheRecordsWithTheSameNotices) {
  const fs::path source = Troubled();
  const fs::path marked = dir_ / "学校.problems.xlsx";
  // The run without a marked copy is the reference for exit code and messages.
  const Outcome plain = Excel2Xml({source.string()});
  const Outcome run = Excel2Xml({"--marked", marked.string(), source.string()});
  EXPECT_EQ(run.code, plain.code);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, plain.err);
  ASSERT_TRUE(fs::exists(marked));
  // Read back, the copy is the records where they were, and what was not
  // read is still there and still told (nothing about the problem sheet).
  const Outcome original = Excel2Xml({"--table", source.string()});
  // With --table the copy is read as a plain table, which shows whether each record kept its
  // place.
  const Outcome back = Excel2Xml({"--table", marked.string()});
  EXPECT_EQ(back.out, original.out);
  EXPECT_EQ(back.err, original.err);
  EXPECT_NE(back.err.find("第5行"), std::string::npos) << back.err;
  // The copy's own list of problems must not be reported as a further sheet that was left unread.
  EXPECT_EQ(back.err.find("问题清单"), std::string::npos) << back.err;
  // Converted in its turn, the copy must give the same messages, so its rows and columns may not
  // have moved.
  EXPECT_EQ(Excel2Xml({marked.string()}).err, plain.err);
  for (const fs::path& dir : {dir_}) {
    // The two entries are the source and the marked copy; a third would be something a run left
    // behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
        << "a temporary file was left";
  }
}

// Takes the three exit codes in turn: 0 for a document, 1 for a table with problems, 2 for input
// that cannot be read. The last leaves no marked workbook, as there are no records to mark.
TEST_F(RoundTripTest, MarkedLeavesExitCodesAndOutputsAsTheyWere) {
  const fs::path marked = dir_ / "m.xlsx";
  const struct {
    const char* name;
    std::string bytes;
    int code;
    bool written;
  } cases[] = {
      {"good.csv", std::string(kHeading) + "\n" + Record("张伟", "1"), 0, true},
      {"bad.csv", std::string(kHeading) + "\n" + Record("", "1"), 1, true},
      {"broken.xlsx", "PK\x03\x04 not a zip", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so the copy of the case before must go, or the check for its
    // existence would pass for the wrong run. Removing a file that is not there is no error.
    fs::remove(marked);
    const std::string source = Write(c.name, c.bytes).string();
    const Outcome plain = Excel2Xml({source});
    const Outcome run = Excel2Xml({"--marked", marked.string(), source});
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.code, plain.code);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(fs::exists(marked), c.written);
  }
  // A marked workbook that cannot be written is told; the outcome stays.
  const std::string good =
      Write("g.csv", std::string(kHeading) + "\n" + Record("张伟", "1"))
          .string();
  // The parent directories do not exist, so the write fails while the conversion itself succeeds.
  const Outcome run =
      Excel2Xml({"--marked", (dir_ / "no" / "such" / "m.xlsx").string(), good});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("m.xlsx"), std::string::npos) << run.err;
  // A template takes no source, so the two together end with code 2.
  EXPECT_EQ(Excel2Xml({"--template", marked.string(), good}).code, 2);
}

TEST_F(RoundTripTest, MarksCommentsAndListSayWhatIsWrongWhere) {
  const fs::path marked = dir_ / "m.xlsx";
  Excel2Xml({"--marked", marked.string(), Troubled().string()});
  const std::string comments = Part(marked, "xl/comments1.xml");
  const std::string styles = Part(marked, "xl/styles.xml");
  const std::string list = Part(marked, "xl/worksheets/sheet2.xml");
  const std::string properties = Part(marked, "docProps/custom.xml");
  const struct {
    // A reference to one of the strings above, which must outlive the table of cases.
    const std::string& part;
    const char* holds;
  } cases[] = {
      {comments, "第3行，第1列，A3数据为空！"},
      {comments, "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！"},
      {comments, "第4行，第13列，M4移动电话长度应该是11位数字！"},
      {comments, "“汉”"},      // the label hint
      {comments, "没有导入"},  // the notices on the first cells not read
      {styles, "FFFFC7CE"},
      {styles, "FFFFEB9C"},
      {styles, "FFD9D9D9"},
      {list, "<hyperlink ref=\"C2\""},
      {list, "110101199003071234"},  // the record's number beside a problem
      {list, "移动电话"},            // the column's heading
      {list, "1380013800"},          // the cell's text
      {properties, "excel2xml.own_sheets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holds);
    EXPECT_NE(c.part.find(c.holds), std::string::npos);
  }
}

TEST_F(RoundTripTest, CommentShowsTenLinesThenCountsTheRest) {
  // The 13 records stand in rows 2 to 14 with one number, so C14 repeats 12 cells, C2 to C13. Its
  // comment lists the first ten, C2 to C11, and counts the other two, C12 and C13.
  std::string csv = std::string(kHeading) + "\n";
  for (int i = 0; i < 13; ++i) csv += Record("人", "110101199003071234") + "\n";
  const fs::path marked = dir_ / "m.xlsx";
  EXPECT_EQ(
      Excel2Xml({"--marked", marked.string(), Write("a.csv", csv).string()})
          .code,
      1);
  const std::string comments = Part(marked, "xl/comments1.xml");
  EXPECT_NE(comments.find("……另有2条"), std::string::npos);
  EXPECT_NE(comments.find("C14与C11数据重复"), std::string::npos);
  EXPECT_EQ(comments.find("C14与C12数据重复"), std::string::npos);
}

// The style attribute of cell `cell` in the sheet part `name`, read in
// chunks (the part may be large); empty when the cell is not there.
std::string StyleOf(const fs::path& path, const std::string& name,
                    const std::string& cell) {
  const std::string bytes = ReadFileBytes(path);
  const importer::ZipArchive zip(bytes);
  std::string window;
  std::string style;
  // The closing quote after the cell name keeps a search for A2 from matching A20. The style must
  // follow the name directly, as it does in the sheets written here.
  const std::string open = "<c r=\"" + cell + "\" s=\"";
  zip.ReadChunks(name, [&](std::string_view chunk) {
    // This return leaves only the callback; the chunks still to come are read and passed over.
    if (!style.empty()) return;
    window.append(chunk);
    const size_t at = window.find(open);
    // The value counts only once its closing quote has arrived too; otherwise the window waits for
    // the next chunk.
    if (at != std::string::npos &&
        window.find('"', at + open.size()) != std::string::npos) {
      const size_t begin = at + open.size();
      style = window.substr(begin, window.find('"', begin) - begin);
      return;
    }
    // Trimmed only after the search: the last 4096 bytes stay, so a tag split between two chunks
    // is still found whole.
    if (window.size() > 4096) window.erase(0, window.size() - 4096);
  });
  return style;
}

TEST_F(RoundTripTest, ProblemsBeyondTheReportsBoundAreFilledWithoutComment) {
  // An empty name in every record: one problem each, 3 beyond the bound.
  std::string csv = std::string(kHeading) + "\n";
  // Records fill rows 2 to 100004. With a bound of 100000 problems, row 100001 holds the last one
  // listed, and rows 100002 to 100004 lie beyond it.
  const int records = 100003;
  for (int i = 0; i < records; ++i) {
    // The numbers all differ, so no duplicate adds a second problem to a record and shifts the
    // count.
    csv += Record("", std::to_string(100000000 + i)) + "\n";
  }
  const fs::path marked = dir_ / "m.xlsx";
  ASSERT_EQ(
      Excel2Xml({"--marked", marked.string(), Write("a.csv", csv).string()})
          .code,
      1);
  const std::string sheet = "xl/worksheets/sheet1.xml";
  const std::string problem = StyleOf(marked, sheet, "A2");
  // StyleOf returns empty for a missing cell, and two missing cells would compare equal; this
  // rules that out for the comparisons below.
  ASSERT_FALSE(problem.empty());
  EXPECT_NE(StyleOf(marked, sheet, "B2"), problem);
  EXPECT_EQ(StyleOf(marked, sheet, "A100001"), problem);  // the last listed
  EXPECT_EQ(StyleOf(marked, sheet, "A100004"), problem);  // beyond the bound
  EXPECT_NE(StyleOf(marked, sheet, "B100004"), problem);
  std::string comments;
  const std::string bytes = ReadFileBytes(marked);
  const importer::ZipArchive zip(bytes);
  bool beyond = false;
  // A100002 is the first cell past the bound. The search comes before the trim, as in StyleOf, so
  // a reference split between chunks is not missed.
  zip.ReadChunks("xl/comments1.xml", [&](std::string_view chunk) {
    comments.append(chunk);
    if (comments.find("ref=\"A100002\"") != std::string::npos) beyond = true;
    if (comments.size() > 4096) comments.erase(0, comments.size() - 4096);
  });
  EXPECT_FALSE(beyond) << "a comment beyond the report's bound";
}

TEST_F(RoundTripTest, TextLongerThanACellHoldsIsCutWithANote) {
  // Longer than the 32767 characters a cell of an .xlsx workbook can hold.
  const std::string school(40000, 'x');
  std::string record = Record("张伟", "1");
  record.replace(record.find("某大学"), std::string("某大学").size(), school);
  const fs::path marked = dir_ / "m.xlsx";
  EXPECT_EQ(
      Excel2Xml(
          {"--marked", marked.string(),
           Write("a.csv", std::string(kHeading) + "\n" + record).string()})
          .code,
      0);
  EXPECT_NE(Part(marked, "xl/comments1.xml").find("32767"), std::string::npos);
  const Outcome back = Excel2Xml({"--table", marked.string()});
  // A run of 32767 before the closing quote and none of 32768 anywhere: together they fix the
  // length of the cut text exactly.
  EXPECT_NE(back.out.find(std::string(32767, 'x') + "\""), std::string::npos);
  EXPECT_EQ(back.out.find(std::string(32768, 'x')), std::string::npos);
}

TEST_F(RoundTripTest, MarkedCopyOfAGoodWorkbookConvertsToTheSameBytes) {
  for (const char* name : {"sample.xls", "sample.xlsx", "sample.csv"}) {
    SCOPED_TRACE(name);
    const std::string source = std::string(E2X_EXAMPLES_DIR) + "/" + name;
    // The whole source name goes into the copy's name, since the three samples differ only in
    // their extension.
    const fs::path marked = dir_ / (std::string(name) + ".problems.xlsx");
    const Outcome run = Excel2Xml({"--marked", marked.string(), source});
    ASSERT_EQ(run.code, 0) << run.err;
    const Outcome back = Excel2Xml({marked.string()});
    EXPECT_EQ(back.code, 0);
    EXPECT_EQ(back.out, run.out);
    // The marked sheets add no notice: the copy tells what the source does.
    EXPECT_EQ(back.err, run.err);
  }
}

TEST_F(RoundTripTest, TemplateIsTheHeadingsAloneWithItsRules) {
  const fs::path blank = dir_ / "模板.xlsx";
  const Outcome run = Excel2Xml({"--template", blank.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const Outcome back = Excel2Xml({"--table", blank.string()});
  // A single row in the output shows that the template has no records and that its table of codes
  // is not read as data.
  EXPECT_EQ(back.out, std::string("[\n [\"") +
                          "姓名\", \"证件类型\", \"证件号码\", \"性别\", "
                          "\"出生日期\", \"民族\", \"政治面貌\", \"文化程度\", "
                          "\"毕业学校\", \"户口所在地\", \"通信地址\", "
                          "\"联系电话\", \"移动电话\", \"邮政编码\", "
                          "\"电子邮件\"]\n]\n");
  EXPECT_EQ(back.err, "");
  const std::string sheet = Part(blank, "xl/worksheets/sheet1.xml");
  // The rules stand in the sheet as formulas. In MID(E2,5,1) the fifth character of a date such as
  // 1990-03-07 is the first hyphen; rows 2 to 59 of the code table make the 58 entries of the
  // nation list.
  const struct {
    const char* holds;
  } cases[] = {{"'代码表'!$C$2:$C$59"},  // the 58 nations
               {"type=\"textLength\""},     {"<formula1>11</formula1>"},
               {"<formula1>6</formula1>"},  {"MID(E2,5,1)=\"-\""},
               {"promptTitle=\"填写要求\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holds);
    EXPECT_NE(sheet.find(c.holds), std::string::npos);
  }
  EXPECT_NE(Part(blank, "xl/workbook.xml").find("state=\"hidden\""),
            std::string::npos);
}

#ifndef _WIN32
TEST_F(RoundTripTest, TemplateFilledInConvertsWithoutProblemOrNotice) {
  const std::string python = E2X_PYTHON3;
  // Tries the import itself, since an interpreter without the module could not fill in the
  // template.
  if (!Have("'" + python + "' -c 'import openpyxl'")) {
    GTEST_SKIP() << "python3-openpyxl is missing: not tested";
  }
  const fs::path blank = dir_ / "模板.xlsx";
  ASSERT_EQ(Excel2Xml({"--template", blank.string()}).code, 0);
  const fs::path filled = dir_ / "filled.xlsx";
  // Arguments are the template, the CSV and the result. The CSV's heading row is dropped because
  // the template has its own, so records start at row 2. Values are written as text, which keeps
  // all digits of long numbers, and empty fields leave their cells untouched.
  const fs::path script = Write("fill.py", R"(import csv, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
with open(sys.argv[2], encoding='utf-8') as f:
    rows = list(csv.reader(f))[1:]
for r, row in enumerate(rows, start=2):
    for c, value in enumerate(row, start=1):
        if value:
            sheet.cell(row=r, column=c, value=value)
book.save(sys.argv[3])
)");
  // The shipped sample with its identity numbers' check characters set
  // right: records that give no hint.
  std::string records =
      ReadFileBytes(fs::path(std::string(E2X_EXAMPLES_DIR) + "/sample.csv"));
  // For the first number the weighted sum of the leading 17 digits is 174, and 174 mod 11 is 9,
  // which calls for the check character 3 in place of 4.
  for (const auto& [wrong, right] :
       {std::pair<std::string, std::string>{"110101199003071234",
                                            "110101199003071233"},
        {"310104199511204321", "310104199511204326"}}) {
    // Stops here if the sample no longer holds the number; replace would throw on npos.
    ASSERT_NE(records.find(wrong), std::string::npos);
    records.replace(records.find(wrong), wrong.size(), right);
  }
  const std::string sample = Write("valid.csv", records).string();
  ASSERT_EQ(std::system(("'" + python + "' '" + script.string() + "' '" +
                         blank.string() + "' '" + sample + "' '" +
                         filled.string() + "'")
                            .c_str()),
            0);
  const Outcome run = Excel2Xml({filled.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The same records typed into the template and read from CSV must give the same document.
  EXPECT_EQ(run.out, Excel2Xml({sample}).out);
}

// The workbooks open in another spreadsheet program: LibreOffice saves
// each as OpenDocument, which reads back as the records.
TEST_F(RoundTripTest, MarkedCopyAndTemplateOpenInLibreOffice) {
  if (!Have("command -v soffice")) {
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is missing: the "
                    "workbooks were not opened in LibreOffice";
  }
  const fs::path source = Troubled();
  const fs::path marked = dir_ / "m.xlsx";
  const fs::path blank = dir_ / "t.xlsx";
  Excel2Xml({"--marked", marked.string(), source.string()});
  ASSERT_EQ(Excel2Xml({"--template", blank.string()}).code, 0);
  // A profile inside the test's directory keeps the run apart from the user's own settings and
  // goes away with the directory.
  const std::string profile = "file://" + (dir_ / "profile").string();
  // The converted files land in the working directory, hence the cd. The time limit turns a hang
  // into a non-zero status, which the assertion below catches.
  const std::string command =
      "cd '" + dir_.string() + "' && HOME='" + dir_.string() +
      "' timeout 180 soffice -env:UserInstallation=" + profile +
      " --headless --convert-to ods m.xlsx t.xlsx";
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
  // Both results are looked for by name, as the exit status alone does not show that each was
  // written.
  ASSERT_TRUE(fs::exists(dir_ / "m.ods"));
  ASSERT_TRUE(fs::exists(dir_ / "t.ods"));
  // Only the records are compared, not the notices on the error stream.
  EXPECT_EQ(Excel2Xml({"--table", (dir_ / "m.ods").string()}).out,
            Excel2Xml({"--table", source.string()}).out);
  EXPECT_EQ(Excel2Xml({"--table", (dir_ / "t.ods").string()}).out,
            Excel2Xml({"--table", blank.string()}).out);
}
#endif

}  // namespace
}  // namespace cli
