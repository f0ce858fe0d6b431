/*
 * Runs batches through the command line entry point on small workbooks written to a temporary
 * folder, then compares the exit code, the printed lines and the bytes of the output files. The
 * fixture gives a test its own folder, with the batch's output folder `out` inside it. Several
 * tests run more than one batch into that same output folder, so the order of their runs matters:
 * the later run has to remove, replace or pass over what the earlier one left. Input expansion and
 * the choice of the number of jobs are also tested by direct calls.
 */
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/cli.h"
#include "import/testing/read_file.h"
#include "import/testing/zip_builder.h"

namespace cli {
namespace {

using importer::testing::ReadFileBytes;

// Why the start of a bitmap is no workbook.
const std::string kWhy = "：文件是 BMP 图片，不是表格";

namespace fs = std::filesystem;

// Fifteen columns, with the identity number third. It therefore stands in column C, and since the
// heading is row 1, the first record's number is in C2, the cell the expected messages name.
const char kHeading[] =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";

// Only the name and the number vary. The other cells are fixed values that pass the check, so a
// problem or hint in a test comes from the number or from how rows are arranged. The two commas in
// a row leave the 联系电话 cell empty.
std::string Record(const std::string& name, const std::string& id) {
  return name + ",身份证," + id +
         ",男,1990-03-07,汉族,群众,本科,某大学,北京,北京东城,,13800138000,"
         "100010,a@b.cn\n";
}

// Holds a temporary folder for the life of one test. Inputs are written below `dir_`, and batches
// write to `out_`.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_batch_" + std::to_string(GetCurrentProcessId()));
    // Process ids are reused, so a folder of this name may remain from an earlier process; its
    // files would otherwise count as inputs or old outputs.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/e2x_batch_XXXXXX";
    dir_ = mkdtemp(tmpl);
#endif
    // Only the path is set. The folder is left for the batch to create, unless a test first writes
    // a stale file into it.
    out_ = dir_ / "out";
  }
  // Runs after a failed ASSERT too, so a test that stops early still leaves no folder behind.
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the parent folders as needed and returns the full path in the form the batch is given
  // and prints. Binary mode keeps line ends and NUL bytes as written, and the temporary stream
  // closes the file before the path is returned.
  std::string Write(const fs::path& relative, const std::string& bytes) {
    const fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  struct Run {
    int code;
    std::string out;
    std::string err;
  };
  // Goes through the real argument parsing, so a test can pass options as a user would. The inputs
  // come last, after the options.
  Run Batch(std::vector<std::string> inputs,
            std::vector<std::string> options = {}) {
    // The year is fixed so that checks depending on the current year give the same result whenever
    // the test runs.
    std::vector<std::string> args = {"--current-year=2026", "-d",
                                     out_.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::ostringstream out, err;
    const int code = RunExcel2Xml(args, out, err);
    return {code, out.str(), err.str()};
  }

  // The summary's path as the batch prints it, in UTF-8.
  std::string SummaryPath() const {
    // u8string() returns char8_t text, which has to be copied byte by byte to be compared with the
    // std::string output.
    const std::u8string path = (out_ / fs::path(u8"转换汇总.csv")).u8string();
    return std::string(path.begin(), path.end());
  }

  fs::path dir_;
  fs::path out_;
};

TEST_F(BatchTest, FoldersGiveTheirWorkbooksByContentAndStemsStayApart) {
  Write("in/a.csv",
        std::string(kHeading) + Record("张伟", "110101199003071233"));
  Write("in/renamed.dat", std::string(kHeading));  // a workbook by content
  Write("in/.hidden.csv", kHeading);
  Write("in/~$a.xls", "lock");
  Write("in/a.problems.txt", "earlier output");
  Write("in/a.notices.txt", "earlier output");
  Write("in/old.xml", "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n");
  Write("in/notes.txt", "just some words\n");
  // The length is given because the bytes contain NULs, at which a plain literal would be cut
  // short.
  Write("in/photo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  Write("in/deeper/b.csv", kHeading);
  const std::string other = Write("other/A.csv", kHeading);
  std::vector<PassedInput> skipped;
  const std::vector<BatchInput> inputs =
      ExpandBatchInputs({(dir_ / "in").string(), other}, skipped);
  // ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].path.filename(), "a.csv");
  EXPECT_EQ(inputs[0].stem, "a");
  EXPECT_EQ(inputs[1].path.filename(), "renamed.dat");
  EXPECT_EQ(inputs[2].path.filename(), "A.csv");
  EXPECT_EQ(inputs[2].stem, "A (2)");  // letter case ignored, as on Windows
  // The passed files come in name order too: notes.txt, old.xml, photo.png.
  ASSERT_EQ(skipped.size(), 3u);
  EXPECT_EQ(fs::path(skipped[0].path).filename(), "notes.txt");
  EXPECT_EQ(fs::path(skipped[1].path).filename(), "old.xml");
  EXPECT_EQ(fs::path(skipped[2].path).filename(), "photo.png");
  for (const PassedInput& p : skipped) EXPECT_FALSE(p.failure) << p.path;
}

// One input for each exit code: good gives 0, bad gives 1 for its repeated number, broken gives 2.
// The batch returns the worst, 2.
TEST_F(BatchTest, EachInputGetsItsOutputAndOldOnesOfTheOtherKindGo) {
  const std::string good = Write(
      "good.csv", std::string(kHeading) + Record("张伟", "110101199003071233"));
  const std::string bad = Write(
      "bad.csv", std::string(kHeading) + Record("李娜", "110101199003071233") +
                     Record("王芳", "110101199003071233"));
  const std::string broken =
      Write("broken.xls", std::string("BM\0\0\x10\x20", 6));
  // Stale files of the opposite kind: a report for the input that now passes and a document for
  // the one that now fails. Both must be gone after the run.
  Write("out/good.problems.txt", "stale");
  Write("out/bad.xml", "stale");
  const Run run = Batch({good, bad, broken});
  EXPECT_EQ(run.code, 2);

  std::ostringstream single_out, single_err;
  // Without -d the document goes to the output stream, which gives the exact bytes the batch's
  // good.xml must hold.
  ASSERT_EQ(RunExcel2Xml({"--current-year=2026", good}, single_out, single_err),
            0);
  EXPECT_EQ(ReadFileBytes(out_ / "good.xml"), single_out.str());
  EXPECT_FALSE(fs::exists(out_ / "good.problems.txt"));
  EXPECT_FALSE(fs::exists(out_ / "good.notices.txt"));

  EXPECT_FALSE(fs::exists(out_ / "bad.xml"));
  // Records start at row 2, so the second use of the number is in row 3, column 3, reported as C3
  // against C2.
  EXPECT_EQ(ReadFileBytes(out_ / "bad.problems.txt"),
            "\xEF\xBB\xBF"
            "导入的EXECL文件数据出错：\r\n"
            "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！\r\n");
  EXPECT_EQ(ReadFileBytes(out_ / "broken.problems.txt"),
            "\xEF\xBB\xBF文件“" + broken + "”不是本工具能读取的工作簿" + kWhy +
                "\r\n");

  // The shared number is listed with every place it occurs, in input order: once in good and twice
  // in bad. An input with problems still contributes its numbers to this list.
  EXPECT_EQ(run.out,
            good + " → good.xml：1 条记录，已转换\n" + bad +
                " → bad.problems.txt：2 条记录，1 个问题\n" + broken +
                " → broken.problems.txt：失败：文件“" + broken +
                "”不是本工具能读取的工作簿" + kWhy +
                "\n"
                "提示：身份证号110101199003071233出现在多个文件中：" +
                good + " 第2行，" + bad + " 第2行，" + bad + " 第3行\n" +
                "共 3 个文件：1 个已转换，1 个有问题，1 个失败；汇总见 " +
                SummaryPath() + "\n");
  EXPECT_EQ(run.err, "");
}

// gap has one record read and one left unread below the blank row, so it converts with a notice.
// bad repeats the number 1 before its blank row, so its report must hold both the problem and the
// notice.
TEST_F(BatchTest, NoticesGoBesideTheOutputs) {
  // A blank row ends the scan: the record below it is not read.
  const std::string gap = Write(
      "gap.csv", std::string(kHeading) + Record("张伟", "110101199003071233") +
                     ",,,,,,,,,,,,,,\n" + Record("李娜", "11010119900307125X"));
  const std::string bad =
      Write("bad.csv", std::string(kHeading) + Record("王芳", "1") +
                           Record("赵磊", "1") + ",,,,,,,,,,,,,,\n" +
                           Record("李娜", "2"));
  Run run = Batch({gap, bad});
  EXPECT_EQ(run.code, 1);
  const std::string notices = ReadFileBytes(out_ / "gap.notices.txt");
  EXPECT_EQ(notices.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(notices.find("提示："), std::string::npos);
  EXPECT_EQ(notices.substr(notices.size() - 2), "\r\n");
  const std::string problems = ReadFileBytes(out_ / "bad.problems.txt");
  // The notices follow directly after the last line of the report, with no blank line between
  // them.
  EXPECT_NE(problems.find("数据重复！\r\n提示："), std::string::npos);
  EXPECT_NE(
      run.out.find(
          "gap.csv → gap.xml、gap.notices.txt：1 条记录，已转换，1 条提示"),
      std::string::npos);

  // Same inputs and same output folder as before, so this also shows that switching notices off
  // removes the notices file of the earlier run.
  run = Batch({gap, bad}, {"--notices=off"});
  EXPECT_FALSE(fs::exists(out_ / "gap.notices.txt"));  // the earlier one goes
  EXPECT_EQ(ReadFileBytes(out_ / "bad.problems.txt").find("提示："),
            std::string::npos);
}

TEST_F(BatchTest, LinesNameTheOutputsAndTheSummaryKeepsThem) {
  // Two names that differ in letter case only: the second input's outputs
  // take " (2)", and its line says so.
  fs::create_directories(dir_ / "in");
  // SAMPLE.xlsx is expected before sample.xls: the name order distinguishes letter case, while the
  // stems are compared without it. Ignoring case in the order as well would put sample.xls first
  // and give the suffix to the other file.
  fs::copy_file(fs::path(E2X_EXAMPLES_DIR) / "sample.xlsx",
                dir_ / "in" / "SAMPLE.xlsx");
  fs::copy_file(fs::path(E2X_EXAMPLES_DIR) / "sample.xls",
                dir_ / "in" / "sample.xls");
  const std::string bad =
      Write("bad, 2.csv",
            std::string(kHeading) + Record("李娜", "1") + Record("王芳", "1"));
  const std::string upper = (dir_ / "in" / "SAMPLE.xlsx").string();
  const std::string lower = (dir_ / "in" / "sample.xls").string();
  const std::string summary = SummaryPath();
  Run run = Batch({(dir_ / "in").string(), bad});
  EXPECT_EQ(run.code, 1);
  std::string shared;
  // Both samples hold these three numbers in the same rows. The number 1 occurs twice, but only
  // within the bad input, so it is not listed as shared between files.
  for (const auto& [id, row] :
       std::vector<std::pair<std::string, int>>{{"110101199003071234", 2},
                                                {"310104199511204321", 3},
                                                {"E12345678", 4}}) {
    shared += "提示：身份证号" + id + "出现在多个文件中：" + upper + " 第" +
              std::to_string(row) + "行，" + lower + " 第" +
              std::to_string(row) + "行\n";
  }
  EXPECT_EQ(run.out,
            upper +
                " → SAMPLE.xml、SAMPLE.notices.txt：3 条记录，已转换，2 条提示"
                "（身份证号 2 条）\n" +
                lower +
                " → sample (2).xml、sample (2).notices.txt：3 条记录，已转换，"
                "2 条提示（身份证号 2 条）\n" +
                bad + " → bad, 2.problems.txt：2 条记录，1 个问题，1 条提示\n" +
                shared +
                "共 3 个文件：2 个已转换，1 个有问题，0 个失败；汇总见 " +
                summary + "\n");
  EXPECT_TRUE(fs::exists(out_ / "SAMPLE.xml"));
  EXPECT_TRUE(fs::exists(out_ / "sample (2).xml"));
  // Fields containing a comma are quoted, here the path and the output name of "bad, 2". The other
  // fields stay bare, and the last column is empty for inputs that could be read.
  EXPECT_EQ(ReadFileBytes(out_ / fs::path(u8"转换汇总.csv")),
            "\xEF\xBB\xBF输入文件,输出文件,结果,记录数,问题数,提示数,说明\r\n" +
                upper + ",SAMPLE.xml、SAMPLE.notices.txt,已转换,3,0,2,\r\n" +
                lower +
                ",sample (2).xml、sample (2).notices.txt,已转换,3,0,2,\r\n\"" +
                bad + "\",\"bad, 2.problems.txt\",有问题,2,1,1,\r\n");

  // The summary is a CSV file in the output folder: a batch over that
  // folder passes over it, as over the outputs.
  run = Batch({out_.string()});
  // The colon matters: the total line always names the summary's path, but only a line about a
  // passed or failed input puts "：" after a path.
  EXPECT_EQ(run.out.find("转换汇总.csv："), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("共 0 个文件"), std::string::npos) << run.out;
}

// Puts one file at a time in a folder and checks its line, the totals and the exit code. Skipped
// files leave the code at 0 and are not counted among the files; links that lead nowhere are
// counted and give 2.
TEST_F(BatchTest, WhatIsNoWorkbookIsALineAndWhatCannotBeReadAFailure) {
  struct Case {
    const char* name;
    std::string bytes;
    // A relative target is resolved from the link's own folder, so loop.xls points to itself and
    // nowhere.xls to a name that does not exist there.
    const char* link_to;  // set: a symbolic link to this instead
    std::string line;     // after "PATH："
  };
  using importer::testing::MakeZip;
  const std::vector<Case> cases = {
      {"letter.docx",
       MakeZip({{"[Content_Types].xml", "<Types/>"},
                {"word/document.xml", "<w:document/>"}}),
       nullptr, "已跳过：不是工作簿（Word 文档）"},
      {"scan.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", nullptr,
       "已跳过：不是工作簿（PDF 文档）"},
      {"photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), nullptr,
       "已跳过：不是工作簿（图片）"},
      {"empty.csv", "", nullptr, "已跳过：文件是空的（0 字节）"},
      {"gone.xls", "", "nowhere.xls", "失败：符号链接“%s”指向的文件不存在"},
      {"loop.xls", "", "loop.xls", "失败：符号链接“%s”循环指向自身"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are cleared so that the totals count this case's file alone.
    fs::remove_all(dir_ / "in");
    fs::remove_all(out_);
    const fs::path path = dir_ / "in" / c.name;
    if (c.link_to == nullptr) {
      Write(fs::path("in") / c.name, c.bytes);
    } else {
      fs::create_directories(dir_ / "in");
      std::error_code error;
      fs::create_symlink(c.link_to, path, error);
      if (error) continue;  // no symbolic links for this user here
    }
    const Run run = Batch({(dir_ / "in").string()});
    std::string line = c.line;
    // The temporary path is not known when the table is built, so "%s" marks where the link's path
    // goes.
    if (line.find("%s") != std::string::npos) {
      line.replace(line.find("%s"), 2, path.string());
    }
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    const bool failure = line.rfind("失败", 0) == 0;
    EXPECT_EQ(run.code, failure ? 2 : 0);
    // A failure counts as one of the files; a skipped one does not, and adds "1 个已跳过" at the end,
    // a part that is left out when nothing was skipped.
    EXPECT_EQ(run.out,
              path.string() + "：" + line + "\n" +
                  (failure ? "共 1 个文件：0 个已转换，0 个有问题，1 个失败"
                           : "共 0 个文件：0 个已转换，0 个有问题，0 "
                             "个失败，1 个已跳过") +
                  "；汇总见 " + SummaryPath() + "\n");
  }
  // The empty file named alone: the same words.
  std::ostringstream out, err;
  // Named alone and without -d, the empty file is an error with code 2, although a folder merely
  // skips it.
  EXPECT_EQ(RunExcel2Xml({Write("alone.csv", "")}, out, err), 2);
  EXPECT_NE(err.str().find("文件是空的（0 字节）"), std::string::npos);
}

// The same file is reached by name, through its folder and by a path with a "." in it. The last
// differs as text, so comparing the strings would not be enough. The first mention is the one
// converted, and the later ones name it in their lines.
TEST_F(BatchTest, AFileReachedTwiceIsConvertedOnce) {
  const std::string a = Write(
      "in/a.csv", std::string(kHeading) + Record("张伟", "110101199003071233"));
  const std::string folder = (dir_ / "in").string();
  const std::string again = (dir_ / "in" / "." / "a.csv").string();
  // Built in the way a folder's entry is printed, folder path and then name; on Windows its
  // separators can differ from those of `a`.
  const std::string in_folder = (dir_ / "in" / "a.csv").string();
  const Run run = Batch({a, folder, again});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out,
            a + " → a.xml：1 条记录，已转换\n" + in_folder + "：已跳过：与“" +
                a + "”是同一个文件，只转换一次\n" + again + "：已跳过：与“" +
                a +
                "”是同一个文件，只转换一次\n"
                "共 1 个文件：1 个已转换，0 个有问题，0 个失败，2 个已跳过"
                "；汇总见 " +
                SummaryPath() + "\n");
  EXPECT_FALSE(fs::exists(out_ / "a (2).xml"));
}

TEST_F(BatchTest, StrictCountsIdentityHintsAsProblems) {
  const std::string good = Write(
      "good.csv", std::string(kHeading) + Record("张伟", "110101199003071233"));
  const std::string wrong =
      Write("wrong.csv",
            std::string(kHeading) + Record("李娜", "110101199003071234"));
  // For the first 17 digits the weighted sum is 174, which leaves 9 when divided by 11, and 9
  // stands for check digit 3. The number ends in 4, hence the hint.
  const std::string hint =
      "提示：身份证号“110101199003071234”，校验码应为“3”（由前17位算出），不"
      "是"
      "“4”：C2";
  Run run = Batch({good, wrong});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find(wrong +
                         " → wrong.xml、wrong.notices.txt：1 条记录，已转换，1 "
                         "条提示（身份证号 1 条）\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(good + " → good.xml：1 条记录，已转换\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(out_ / "wrong.xml"));

  // Run into the same folder, so the document and notices written without --strict have to give
  // way to a report.
  run = Batch({good, wrong}, {"--strict"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(
      run.out.find(wrong +
                   " → wrong.problems.txt：1 条记录，1 个问题，1 条提示\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("共 2 个文件：1 个已转换，1 个有问题，0 个失败"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(out_ / "good.xml"));
  EXPECT_FALSE(fs::exists(out_ / "wrong.xml"));  // the earlier one goes
  EXPECT_FALSE(fs::exists(out_ / "wrong.notices.txt"));
  // The hint comes first and the line saying why nothing was converted follows it.
  EXPECT_EQ(ReadFileBytes(out_ / "wrong.problems.txt"),
            "\xEF\xBB\xBF" + hint +
                "\r\n--strict：不转换，因为有身份证号提示 1 条\r\n");

  // Switching notices off removes the hint's text but not its effect: the input still fails under
  // --strict, and the report still gives the count.
  run = Batch({wrong}, {"--strict", "--notices=off"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(ReadFileBytes(out_ / "wrong.problems.txt"),
            "\xEF\xBB\xBF--strict：不转换，因为有身份证号提示 1 条\r\n");
}

TEST_F(BatchTest, MarkedWorkbooksGoBesideTheReportsAndHintedDocuments) {
  const std::string good =
      Write("in/good.csv",
            std::string(kHeading) + Record("张伟", "110101199003071233"));
  // Full-width digits in the number: converted, with a hint.
  Write("in/hinted.csv", std::string(kHeading) + Record("李娜", "１２"));
  Write("in/bad.csv",
        std::string(kHeading) + Record("王芳", "1") + Record("赵磊", "1"));
  // The good input has nothing to mark, so a marked workbook left under its name must be removed.
  Write("out/good.problems.xlsx", "left from an earlier run");
  Run run = Batch({(dir_ / "in").string()}, {"--marked", "--notices=off"});
  EXPECT_EQ(run.code, 1) << run.err;
  // With notices off, the hinted input still gets its marked workbook but no notices file.
  const struct {
    const char* file;
    bool there;
  } cases[] = {{"bad.problems.txt", true},   {"bad.problems.xlsx", true},
               {"hinted.xml", true},         {"hinted.problems.xlsx", true},
               {"good.xml", true},           {"good.problems.xlsx", false},
               {"hinted.notices.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(fs::exists(out_ / c.file), c.there);
  }
  // An .xlsx file is a ZIP archive, and those begin with "PK".
  EXPECT_EQ(ReadFileBytes(out_ / "bad.problems.xlsx").substr(0, 2), "PK");

  // A later batch over the folder of outputs passes over them all.
  const std::string before = ReadFileBytes(out_ / "bad.problems.xlsx");
  // The output folder now serves as the input folder too. The marked workbooks in it are workbooks
  // by content, so they have to be recognised as outputs by something else; again.csv shows that a
  // real input there is still converted.
  fs::copy_file(good, out_ / "again.csv");
  run = Batch({out_.string()}, {"--marked"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.find("problems.xlsx"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("again.csv"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(out_ / "bad.problems.xlsx"), before);
}

// The lanes index the inputs' numbers in whatever order they finish: the
// numbers that several inputs share (more than are listed, first seen in
// inputs of every position) come out as from one lane.
TEST_F(BatchTest, ExitCodeIsTheWorstAndParallelRunsGiveTheSameFiles) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) {
    std::string rows = kHeading;
    for (int r = 0; r < 50; ++r) {
      // Every fifth input repeats row 8 in row 9 and so has a problem: for i = 0 both give 1000 +
      // 88 = 1088. Otherwise the numbers within an input differ, since 11 shares no factor with
      // 300 and n stays below 50. Only 300 numbers exist for 1200 rows, so many are shared between
      // inputs.
      const int n = i % 5 == 0 && r == 9 ? r - 1 : r;
      rows += Record("张伟", std::to_string(1000 + (i * 37 + n * 11) % 300));
    }
    // Numbers from 100 to 123 all have three digits, so name order equals the order of i.
    inputs.push_back(Write("in/w" + std::to_string(100 + i) + ".csv", rows));
  }
  const Run parallel = Batch({(dir_ / "in").string()}, {"-j", "8"});
  EXPECT_EQ(parallel.code, 1);
  EXPECT_NE(parallel.out.find("出现在多个文件中"), std::string::npos);
  EXPECT_NE(parallel.out.find("个身份证号出现在多个文件中，未列出。"),
            std::string::npos);
  std::vector<std::string> first;
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "w" + std::to_string(100 + i);
    // Inputs 0, 5, 10, 15 and 20 leave a report, the others a document.
    first.push_back(
        ReadFileBytes(out_ / (stem + (i % 5 == 0 ? ".problems.txt" : ".xml"))));
    EXPECT_FALSE(first.back().empty()) << stem;
  }
  // Without this, files left by the parallel run could hide that the sequential run wrote none.
  fs::remove_all(out_);
  const Run sequential = Batch({(dir_ / "in").string()}, {"-j1"});
  // Compares the whole text, so the order of the lines must not depend on which input finishes
  // first.
  EXPECT_EQ(sequential.out, parallel.out);
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "w" + std::to_string(100 + i);
    EXPECT_EQ(
        ReadFileBytes(out_ / (stem + (i % 5 == 0 ? ".problems.txt" : ".xml"))),
        first[static_cast<size_t>(i)]);
  }
}

// The folder's name is first that of an existing file, then a path below that file. Either way the
// run ends with code 2, one line on the error stream and nothing on the other.
TEST_F(BatchTest, AnOutputFolderThatCannotBeMadeIsOneLine) {
  const std::string input =
      Write("a.csv", std::string(kHeading) + Record("张伟", "1"));
  const std::string file = Write("taken", "a file, not a folder");
  for (const std::string& folder : {file, file + "/below"}) {
    SCOPED_TRACE(folder);
    std::ostringstream out, err;
    EXPECT_EQ(RunExcel2Xml({"-d", folder, input}, out, err), 2);
    const std::string message = err.str();
    const std::string head = "excel2xml：无法创建输出文件夹“" + folder + "”：";
    EXPECT_EQ(message.rfind(head, 0), 0u) << message;
    // The message ends with a line break, so only a length beyond the head plus one proves that a
    // reason is given.
    EXPECT_GT(message.size(), head.size() + 1) << "no reason given";
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    EXPECT_EQ(out.str(), "");
  }
}

// Several inputs without -d, -d together with --table or -o, zero jobs, and -d without its value.
// Unreadable inputs give 2 as well, so the mention of --help is what shows that the arguments were
// refused.
TEST_F(BatchTest, UsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"a.xls", "b.xls"},
                                             {"-d", "x", "--table", "a.xls"},
                                             {"-d", "x", "-o", "y", "a.xls"},
                                             {"-d", "x", "-j", "0", "a.xls"},
                                             {"-d"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunExcel2Xml(args, out, err), 2);
    EXPECT_NE(err.str().find("--help"), std::string::npos);
  }
}

TEST(BatchJobsTest, ProcessorsBoundedByMemory) {
  struct Case {
    unsigned requested;
    size_t memory;
    unsigned jobs;
  };
  const size_t mb = size_t{1} << 20;
  // At 700 MB per input, 100000 MB would hold 142, so the 8 requested stand; 2100 MB holds exactly
  // 3; 100 MB and 0 hold none, which is raised to 1.
  for (const Case& c : std::vector<Case>{{8, 100000 * mb, 8},
                                         {8, 2100 * mb, 3},
                                         {8, 100 * mb, 1},
                                         {3, 0, 1}}) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(BatchJobs(c.requested, c.memory, 700 * mb), c.jobs);
  }
  // With 0 the result depends on the machine's processors, so only the lower bound can be checked.
  EXPECT_GE(BatchJobs(0, 100000 * mb, 700 * mb), 1u);
}

}  // namespace
}  // namespace cli
