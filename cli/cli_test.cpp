/*
 * Runs the excel2xml command inside the test process, with string streams for both outputs, and
 * checks the exit code, the exact text and the files left behind. Most tests build a small CSV
 * from kHeading and kRecord, change one thing in it and pass it to Excel2Xml, which fixes the
 * year. The CliTest fixture gives each test an empty folder and removes it afterwards. Tests that
 * need their own stream or the bare arguments call RunExcel2Xml directly.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "import/testing/biff_builder.h"
#include "import/testing/read_file.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {
namespace {

using importer::testing::ReadFileBytes;

// Why the start of a bitmap is no workbook.
const std::string kWhy = "：文件是 BMP 图片，不是表格";

namespace fs = std::filesystem;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// The fixed year keeps results from depending on the day the tests run. It goes in front, so a
// test's "--" cannot turn it into an input, and a later --current-year would override it.
CliRun Excel2Xml(std::vector<std::string> args) {
  args.insert(args.begin(), "--current-year=2026");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunExcel2Xml(args, out, err);
  return {code, out.str(), err.str()};
}

// Holds a temporary folder of its own for each test, so that a check for a missing output cannot
// be misled by another test's files.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_cli_" + std::to_string(GetCurrentProcessId()));
    // Process ids are reused, so a folder left by an earlier run that broke off may still be
    // there.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/e2x_cli_XXXXXX";
    dir_ = mkdtemp(tmpl);
#endif
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes `bytes` to the test folder and returns the path. Binary mode keeps "\n" from becoming
  // "\r\n" on Windows. The temporary stream closes at the end of its statement, so the file is
  // complete before the path is returned. A folder within `name` must already exist.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

// The fifteen columns the import reads, ending in a line break; tests that add a column insert it
// just before that break.
const char kHeading[] =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";
// A record without problems or hints. Its identity number has a correct check character: the
// weighted sum of the first 17 digits is 174, 174 mod 11 is 9, and that remainder stands for 3.
// The twelfth field is left empty on purpose, which must give an empty phone element.
const char kRecord[] =
    "张伟,身份证,110101199003071233,男,1990-03-07,汉族,群众,本科,某大学,北京,"
    "北京东城,,13800138000,100010,a@b.cn\n";

TEST_F(CliTest, ValidRecordsGiveTheSavedBytesOnStandardOutput) {
  const CliRun run =
      Excel2Xml({Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  // Compares the whole document byte for byte: text in GBK, lines ending in CR LF, and coded
  // fields as numbers, such as 13 for the political status and 30 for the education in kRecord.
  EXPECT_EQ(
      run.out,
      "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n  <examinfo>\r\n"
      "    <exam-score>\r\n      <one-exam><name>\xD5\xC5\xCE\xB0</name>"
      "<identity_type>1</identity_type><id_card>110101199003071233</id_card>"
      "<sex>1</sex><birthday>1990-03-07</birthday><nation>1</nation>"
      "<polity>13</polity><culture>30</culture>"
      "<grad_school>\xC4\xB3\xB4\xF3\xD1\xA7</grad_school>"
      "<domicile>\xB1\xB1\xBE\xA9</domicile>"
      "<message_addr>\xB1\xB1\xBE\xA9\xB6\xAB\xB3\xC7</message_addr>"
      "<phone></phone><mobile>13800138000</mobile><post>100010</post>"
      "<email>a@b.cn</email>      </one-exam>\r\n    </exam-score>\r\n"
      "  </examinfo>\r\n");
}

// --strict makes the identity hints, rows not read and a heading row out
// of place problems: exit 1, no document; the report (when there is one),
// the hints, then the line that says why. Without it only the hints are
// new; with --notices=off the hints go, their effect stays.
TEST_F(CliTest, StrictRefusesWhatTheHintsFind) {
  std::string wrong_check = kRecord;  // check character 4 where 3 belongs
  // The first "1233" in the record is the end of the identity number, so only the check character
  // changes.
  wrong_check.replace(wrong_check.find("1233"), 4, "1234");
  const std::string id_hint =
      "提示：身份证号“110101199003071234”，校验码应为“3”（由前17位算出），不是"
      "“4”：C2\n";
  // Row 1 holds the headings, so two equal records are rows 2 and 3, and the later one is named
  // first.
  const std::string report =
      "导入的EXECL文件数据出错：\n"
      "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！\n";
  // Each case runs once with an output file and once on standard output. In "rows not read" the
  // second record repeats the first one's number, yet no duplicate is reported: the empty row 3
  // ends the import before it.
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    int code;
    std::string err;  // also the err without --strict when `code` is 0
  } cases[] = {
      {"nothing to find", std::string(kHeading) + kRecord, {"--strict"}, 0, ""},
      {"a wrong check character",
       std::string(kHeading) + wrong_check,
       {"--strict"},
       1,
       id_hint + "--strict：不转换，因为有身份证号提示 1 条\n"},
      {"the same, hints not shown",
       std::string(kHeading) + wrong_check,
       {"--strict", "--notices=off"},
       1,
       "--strict：不转换，因为有身份证号提示 1 条\n"},
      {"the same without --strict",
       std::string(kHeading) + wrong_check,
       {},
       0,
       id_hint},
      {"rows not read",
       std::string(kHeading) + kRecord + ",,,\n" + kRecord,
       {"--strict"},
       1,
       "提示：第3行的姓名和身份证号都为空，导入到此为止；以下还有1行含数据，没"
       "有"
       "导入：A4\n--strict：不转换，因为有没有导入的行\n"},
      {"problems and a hint",
       std::string(kHeading) + wrong_check + wrong_check,
       {"--strict"},
       1,
       report + "提示：身份证号“110101199003071234”，校验码应为“3”（由前17位"
                "算出），不是“4”：C2、C3\n--strict：不转换，因为有身份证号提示 "
                "1 条\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = Write("in.csv", c.csv);
    const std::string out = (dir_ / "out.xml").string();
    // Removes what an earlier case wrote; otherwise the check that a refused table leaves no file
    // could fail on a leftover.
    fs::remove(out);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", out, input});
    const CliRun run = Excel2Xml(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    // The output file must exist exactly when the exit code is 0.
    EXPECT_EQ(fs::exists(out), c.code == 0);
    // On standard output too: the document, or nothing.
    args = c.options;
    // The arguments are built anew without -o, so this run takes the path with the separate
    // checking pass.
    args.push_back(input);
    const CliRun to_stdout = Excel2Xml(args);
    EXPECT_EQ(to_stdout.code, c.code);
    EXPECT_EQ(to_stdout.out.empty(), c.code != 0);
  }

  // A title row above the headings: every record is read under the wrong
  // heading, and --strict says so after the report.
  const CliRun titled =
      Excel2Xml({"--strict", Write("titled.csv", std::string("报名表\n") +
                                                     kHeading + kRecord)});
  EXPECT_EQ(titled.code, 1);
  // The report's further lines are not compared here, only its opening, the hint about the heading
  // row and the closing line.
  EXPECT_EQ(titled.err.rfind("导入的EXECL文件数据出错：\n", 0), 0u);
  EXPECT_NE(titled.err.find("\n提示：第1行不是列名，列名在第2行；"),
            std::string::npos);
  // The last "--strict" starts the final line, so this also proves that nothing follows it.
  EXPECT_EQ(titled.err.substr(titled.err.rfind("--strict")),
            "--strict：不转换，因为有位置不对的列名行\n");
}

// The output writer is made before the conversion, so this also checks that a refused table leaves
// no file from it.
TEST_F(CliTest, ProblemsGoToStandardErrorWithExitOne) {
  const std::string out = (dir_ / "out.xml").string();
  const CliRun run = Excel2Xml(
      {"-o", out, Write("in.csv", std::string(kHeading) + kRecord + kRecord)});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "导入的EXECL文件数据出错：\n"
            "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliTest, OutputFileIsWrittenAndReplaced) {
  // An existing file must be replaced as a whole. The checks of the first 39 and the last 15 bytes
  // would both notice remains of the old content at either end.
  const std::string out = Write("out.xml", "old content");
  const CliRun run =
      Excel2Xml({"-o", out, Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  const std::string saved = ReadFileBytes(out);
  EXPECT_EQ(saved.substr(0, 39),
            "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n");
  EXPECT_EQ(saved.substr(saved.size() - 15), "  </examinfo>\r\n");
}

TEST_F(CliTest, UnwritableOutputIsExitTwo) {
  // The folder "missing" is never created, so the file cannot be created either.
  const std::string out = (dir_ / "missing" / "out.xml").string();
  const CliRun run =
      Excel2Xml({"-o", out, Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "Cannot create file \"" + out + "\". 文件或文件夹不存在\n");
}

TEST_F(CliTest, StandardOutputThatRefusesTheDocumentIsExitTwo) {
  const std::string input = Write("in.csv", std::string(kHeading) + kRecord);
  std::ostringstream out, err;
  // The stream is broken before the run starts. The conversion still checks the table, and the
  // failure shows only when the document is written.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunExcel2Xml({"--current-year=2026", input}, out, err), 2);
  // The fixed words, then what refused them.
  EXPECT_EQ(err.str().rfind("excel2xml: Stream write error：标准输出", 0), 0u)
      << err.str();
  EXPECT_EQ(err.str().back(), '\n');
}

// The CSV covers a doubled quote, a backslash, a line break inside a quoted field and a leading
// tab, each of which JSON has to escape.
TEST_F(CliTest, TableAsJson) {
  const CliRun run = Excel2Xml(
      {"--table", Write("in.csv", "a,\"q\"\"\\\",\"x\ny\"\n\t1,2\n")});
  EXPECT_EQ(run.code, 0);
  // Rows are filled up to fifteen columns. The first row has three fields of its own and twelve
  // empty ones; the second has two, so it gets one more empty string before these.
  const std::string empty12 =
      R"(, "", "", "", "", "", "", "", "", "", "", "", "")";
  EXPECT_EQ(run.out, "[\n [\"a\", \"q\\\"\\\\\", \"x\\ny\"" + empty12 +
                         "],\n [\"\\t1\", \"2\", \"\"" + empty12 + "]\n]\n");
}

TEST_F(CliTest, UnreadableInputIsOneLineAndExitTwo) {
  // The length is given because the bytes contain zeros; without it the string would end after
  // "BM". The content decides here, not the .xls ending.
  const std::string bad = Write("photo.xls", std::string("BM\0\0\x10\x20", 6));
  CliRun run = Excel2Xml({bad});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "文件“" + bad + "”不是本工具能读取的工作簿" + kWhy + "\n");
  run = Excel2Xml({(dir_ / "none.xls").string()});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("无法打开文件"), std::string::npos);
}

// A folder is converted with -d; without it, the folder is named and -d
// told, in every mode, before anything is written.
TEST_F(CliTest, AFolderWithoutDashDTellsOfDashD) {
  const std::string folder = (dir_ / "records").string();
  fs::create_directory(folder);
  Write("records/a.csv", std::string(kHeading) + kRecord);
  const std::string out = (dir_ / "out.xml").string();
  // One run each for standard output, an output file and the JSON table. The folder is the last
  // argument in all of them.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {folder}, {"-o", out, folder}, {"--table", folder}}) {
    SCOPED_TRACE(args.back() + " " + args.front());
    const CliRun run = Excel2Xml(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "excel2xml：“" + folder +
                           "”是文件夹：转换文件夹里的工作簿要用 -d 文件夹 "
                           "指定输出文件夹（用法见 excel2xml --help）\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  // None of the named files exist, so each message has to come from the arguments alone, before a
  // file is opened.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--bogus", "x"},
                                             {"a", "b"},
                                             {"-o"},
                                             {"--table", "-o", "x", "y"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunExcel2Xml(args, out, err), 2);
    const std::string message = err.str();
    EXPECT_NE(message.find("--help"), std::string::npos);
    // A usage error is a single line, with the pointer to --help on it.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunExcel2Xml({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("用法：excel2xml"), std::string::npos);
  // Every option is there, each said in Chinese.
  for (const char* option :
       {"-o 文件", "--table", "-d 文件夹", "-j N", "--current-year=YYYY",
        "--notices=off", "--help", "--version", "退出码", "转换汇总.csv"}) {
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  }
}

TEST_F(CliTest, UsageErrorsSayWhatIsWrongInChinese) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string folder = dir_.string();
  // Most of these are refused while parsing. The last one passes the parser and is refused because
  // its input turns out to be a folder, yet it has the same opening and ending.
  for (const Case& c : std::vector<Case>{
           {{"-o"}, "选项 -o 后面要跟文件名"},
           {{"-d"}, "选项 -d 后面要跟文件夹名"},
           {{"-j"}, "选项 -j 后面要跟一个数"},
           {{"-d", "x", "-j", "0", "a"}, "-j 的值应为 1 到 9999 的整数"},
           {{"--current-year=26", "a"}, "--current-year 的值应为四位数的年份"},
           {{"--bogus", "a"}, "没有选项 --bogus"},
           {{}, "没有给出输入文件"},
           {{"a", "b"}, "输入文件不止一个（转换多个输入要用 -d 文件夹）"},
           {{folder},
            "“" + folder +
                "”是文件夹：转换文件夹里的工作簿要用 -d 文件夹 指定输出文件夹"},
       }) {
    SCOPED_TRACE(c.error);
    std::ostringstream out, err;
    EXPECT_EQ(RunExcel2Xml(c.args, out, err), 2);
    EXPECT_EQ(err.str(),
              "excel2xml：" + c.error + "（用法见 excel2xml --help）\n");
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(CliTest, NoticesAndHintsFollowTheReport) {
  // Row 3 has a valid identity number, so its only problem is the short name in the sixth column.
  // Row 4 is empty and ends the import, which leaves row 5 unread. One input thus gives a report
  // line, a notice from the import and a hint.
  const std::string input = Write(
      "in.csv", std::string(kHeading) + kRecord +
                    "李娜,身份证,11010119900307002X,女,1990-03-07,汉,群众,本科,"
                    "某大学,北京,北京东城,,13800138000,100010,a@b.cn\n"
                    "\n"
                    "王芳,,,,,,,,,,,,,,\n");
  const std::string report =
      "导入的EXECL文件数据出错：\n"
      "第3行，第6列，F3出错！\n";
  CliRun run = Excel2Xml({input});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            report +
                "提示：第4行的姓名和身份证号都为空，导入到此为止；以下还"
                "有1行含数据，没有导入：A5\n"
                "提示：民族“汉”不在代码表中，应为“汉族”：F3\n");
  // Only the notices and hints go; the report and exit code 1 stay.
  run = Excel2Xml({"--notices=off", input});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, report);
}

TEST_F(CliTest, NoticesFollowTheDocumentAndChangeNoByte) {
  const std::string plain =
      Excel2Xml({Write("plain.csv", std::string(kHeading) + kRecord)}).out;
  std::string wide = std::string(kHeading);
  // The text ends in a line break, so inserting at size() - 1 adds a sixteenth column, P, to the
  // row itself instead of starting a new one. Heading and record both fill it, hence the two cells
  // in the notice.
  wide.insert(wide.size() - 1, ",备注");
  std::string record = kRecord;
  record.insert(record.size() - 1, ",多出的一列");
  const CliRun run = Excel2Xml({Write("wide.csv", wide + record)});
  EXPECT_EQ(run.code, 0);
  // The extra column is reported but must not change the document.
  EXPECT_EQ(run.out, plain);
  EXPECT_EQ(
      run.err,
      "提示：P列（第16列）有2个单元格含数据，只导入前15列，这一列没有导入："
      "P1\n");
}

TEST_F(CliTest, AnErrorValueCellIsNamedAfterTheFailure) {
  using namespace importer::testing;
  // Cell counts rows and columns from zero, so (1, 2) is C2. The import stops at that cell by
  // throwing, so the notice reaches the error stream with the exception and not through the usual
  // list.
  const std::string cells =
      Record(0x0204, Cell(0, 0, 0) + Biff8String("h")) +
      Record(0x0204, Cell(1, 0, 0) + Biff8String("n")) +
      Record(0x0205, Cell(1, 2, 0) + U8(0x2A) + U8(1));  // C2: #N/A
  const std::string input = Write("error.xls", OneSheet("", cells));
  CliRun run = Excel2Xml({input});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "Could not convert variant of type (Error) into type (String)\n"
            "提示：单元格的值是错误值“#N/A”，不能读作文本，导入在此停止：C2\n");
  // The handler for a failed import has to respect --notices=off as well.
  run = Excel2Xml({"--notices=off", input});
  EXPECT_EQ(run.err,
            "Could not convert variant of type (Error) into type (String)\n");
}

TEST_F(CliTest, SheetOptionsReadAnotherWorksheet) {
  namespace biff = importer::testing;
  // Makes a worksheet whose only cell is A1 with `text`, enough to tell which sheet was read.
  auto sheet = [](const std::string& name, const std::string& text) {
    biff::Substream s;
    s.records =
        biff::Record(0x0204, biff::Cell(0, 0, 0) + biff::Biff8String(text));
    s.name = name;
    return s;
  };
  // The chart stands between the two worksheets to show that --sheet counts worksheets only:
  // number 2 is "List", though it is the third sheet in the workbook. Asking for "Chart" by name
  // fails too, and the failure lists just the two worksheets.
  biff::Substream chart;
  chart.sheet_type = 2;
  chart.bof_type = 0x0020;
  chart.name = "Chart";
  const std::string book =
      Write("book.xls", biff::Workbook("", {sheet("Notes", "notes"), chart,
                                            sheet("List", "list")}));
  struct Case {
    std::string option;
    int code;
    std::string out;  // the start of the table, or of the failure line
  };
  const std::vector<Case> cases = {
      {"--sheet=1", 0, "[\n [\"notes\""},
      {"--sheet=2", 0, "[\n [\"list\""},
      {"--sheet-name=List", 0, "[\n [\"list\""},
      {"--sheet=3", 2,
       "文件“" + book +
           "”中没有要读取的工作表：要读取的第3张工作表不存在；工作簿中的工作"
           "表：1“Notes”、2“List”\n"},
      {"--sheet-name=Chart", 2,
       "文件“" + book +
           "”中没有要读取的工作表：要读取的“Chart”工作表不存在；工作簿中的工"
           "作表：1“Notes”、2“List”\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const CliRun run = Excel2Xml({"--table", c.option, book});
    EXPECT_EQ(run.code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    } else {
      // A failure is compared in full, while a table is compared only by its start because the
      // rest is empty cells.
      EXPECT_EQ(run.err, c.out);
    }
  }
  // The notice names the other worksheet with data, the one before too.
  const CliRun run = Excel2Xml({"--sheet=2", book});
  EXPECT_NE(run.err.find("提示：只导入工作表“List”；工作表“Notes”也含数据"),
            std::string::npos)
      << run.err;
  // The batch reads the same worksheet of every input.
  const CliRun batch =
      Excel2Xml({"--sheet-name=List", "-d", (dir_ / "out").string(), book});
  EXPECT_EQ(batch.code, 0) << batch.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "book.xml"));
  EXPECT_NE(ReadFileBytes((dir_ / "out" / "book.notices.txt").string())
                .find("只导入工作表“List”"),
            std::string::npos);
}

TEST_F(CliTest, SheetOptionUsageErrors) {
  // Zero, nothing, a letter, a minus sign and six digits each miss the range of 1 to 99999; then
  // come an empty name and a number together with a name. The file "x" does not exist, so the
  // refusal must come from the parser.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"--sheet=0", "x"},
           {"--sheet=", "x"},
           {"--sheet=a", "x"},
           {"--sheet=-1", "x"},
           {"--sheet=123456", "x"},
           {"--sheet-name=", "x"},
           {"--sheet=1", "--sheet-name=S", "x"}}) {
    SCOPED_TRACE(args[0]);
    std::ostringstream out, err;
    EXPECT_EQ(RunExcel2Xml(args, out, err), 2);
    EXPECT_NE(err.str().find("--sheet"), std::string::npos) << err.str();
  }
}

// `count` records with identity card numbers of their own (a valid check
// digit each); the last one repeats the first's number when `repeat_last`.
std::string ManyRecords(int count, bool repeat_last) {
  static constexpr int kWeights[17] = {7, 9, 10, 5,  8, 4, 2, 1, 6,
                                       3, 7, 9,  10, 5, 8, 4, 2};
  std::string csv = kHeading;
  std::string first_number;
  for (int i = 0; i < count; ++i) {
    char body[24];
    // Ten fixed digits and a seven-digit count make the 17 digits before the check character, so
    // numbers differ as long as `count` stays within seven digits. The buffer has room for these
    // and the closing zero.
    std::snprintf(body, sizeof body, "1101011990%07d", i);
    int sum = 0;
    for (int d = 0; d < 17; ++d) sum += (body[d] - '0') * kWeights[d];
    // The weighted sum mod 11 picks the check character from the string. For the first record the
    // sum is 90, 90 mod 11 is 2, and the character is X.
    std::string number = std::string(body) + "10X98765432"[sum % 11];
    if (i == 0) first_number = number;
    if (repeat_last && i + 1 == count) number = first_number;
    csv += "张伟,身份证," + number +
           ",男,1990-03-07,汉族,群众,本科,某大学,北京,北京东城,,"
           "13800138000,100010,a@b.cn\n";
  }
  return csv;
}

// A stream that takes nothing.
class FullBuffer : public std::streambuf {
 protected:
  // Both ways into the buffer refuse, so the first write marks the stream as bad. Neither sets
  // errno, which is why the test below can expect a message without a system reason.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Compares a run to a file with a run to standard output for the same table: exit code, messages
// and bytes must agree.
TEST_F(CliTest, StandardOutputGetsTheFileBytesOnlyOnceTheTableIsChecked) {
  // More records than one round of the conversion, so that the document
  // is written as it is made.
  const int kMany = 140000;
  const struct {
    const char* name;
    int records;
    bool repeat_last;
  } kCases[] = {
      {"one record", 1, false},
      {"many records", kMany, false},
      {"a problem in the last of many", kMany, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input =
        Write("in.csv", ManyRecords(c.records, c.repeat_last));
    const std::string file = (dir_ / "out.xml").string();
    const CliRun saved = Excel2Xml({"-o", file, input});
    const CliRun shown = Excel2Xml({input});
    EXPECT_EQ(shown.code, saved.code);
    EXPECT_EQ(shown.err, saved.err);
    if (c.repeat_last) {
      EXPECT_EQ(shown.code, 1);
      // The problem lies in the last record, so a conversion that wrote while still checking would
      // already have sent earlier records to the stream.
      EXPECT_EQ(shown.out, "");
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(shown.code, 0);
      EXPECT_EQ(shown.out, ReadFileBytes(file));
      // A lower bound of 100 bytes for each record, so that two equally empty outputs could not
      // pass.
      EXPECT_GT(shown.out.size(), 100u * c.records);
    }
    // Cleared for the next case, since the refused table must find no file here.
    fs::remove(file);
  }
  FullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(RunExcel2Xml({"--current-year=2026",
                          Write("in.csv", ManyRecords(kMany, false))},
                         out, err),
            2);
  // The failure line stands alone: on this path the notices are not printed.
  EXPECT_EQ(err.str(), "excel2xml: Stream write error：标准输出\n");
}

// Needs no folder of its own, as it only reads the samples. The CSV comes first and its output
// becomes the expectation for both workbooks.
TEST(CliSampleTest, BundledSamplesConvertToTheSameBytes) {
  // The workbooks hold the CSV's records with dates and numbers typed as
  // such; their sheet text is the CSV's text.
  std::string expected;
  for (const char* name : {"sample.csv", "sample.xls", "sample.xlsx"}) {
    SCOPED_TRACE(name);
    std::ostringstream out, err;
    const std::string sample = std::string(E2X_EXAMPLES_DIR) + "/" + name;
    EXPECT_EQ(RunExcel2Xml({"--current-year=2026", sample}, out, err), 0)
        << err.str();
    if (expected.empty()) expected = out.str();
    EXPECT_EQ(out.str(), expected);
  }
  // A leap day among the typed dates must come out as the same day in ISO form. Since the outputs
  // are equal, checking one of them is enough.
  EXPECT_NE(expected.find("<birthday>1988-02-29</birthday>"),
            std::string::npos);
}

}  // namespace
}  // namespace cli
