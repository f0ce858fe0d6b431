#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "import/testing/biff_builder.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

CliRun Excel2Xml(std::vector<std::string> args) {
  args.insert(args.begin(), "--current-year=2026");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunExcel2Xml(args, out, err);
  return {code, out.str(), err.str()};
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_cli_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    char tmpl[] = "/tmp/e2x_cli_XXXXXX";
    dir_ = mkdtemp(tmpl);
#endif
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

const char kHeading[] =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";
const char kRecord[] =
    "张伟,身份证,110101199003071234,男,1990-03-07,汉族,群众,本科,某大学,北京,"
    "北京东城,,13800138000,100010,a@b.cn\n";

TEST_F(CliTest, ValidRecordsGiveTheSavedBytesOnStandardOutput) {
  const CliRun run =
      Excel2Xml({Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n  <examinfo>\r\n"
      "    <exam-score>\r\n      <one-exam><name>\xD5\xC5\xCE\xB0</name>"
      "<identity_type>1</identity_type><id_card>110101199003071234</id_card>"
      "<sex>1</sex><birthday>1990-03-07</birthday><nation>1</nation>"
      "<polity>13</polity><culture>30</culture>"
      "<grad_school>\xC4\xB3\xB4\xF3\xD1\xA7</grad_school>"
      "<domicile>\xB1\xB1\xBE\xA9</domicile>"
      "<message_addr>\xB1\xB1\xBE\xA9\xB6\xAB\xB3\xC7</message_addr>"
      "<phone></phone><mobile>13800138000</mobile><post>100010</post>"
      "<email>a@b.cn</email>      </one-exam>\r\n    </exam-score>\r\n"
      "  </examinfo>\r\n");
}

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
  const std::string out = Write("out.xml", "old content");
  const CliRun run =
      Excel2Xml({"-o", out, Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  const std::string saved = Slurp(out);
  EXPECT_EQ(saved.substr(0, 39),
            "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n");
  EXPECT_EQ(saved.substr(saved.size() - 15), "  </examinfo>\r\n");
}

TEST_F(CliTest, UnwritableOutputIsExitTwo) {
  const std::string out = (dir_ / "missing" / "out.xml").string();
  const CliRun run =
      Excel2Xml({"-o", out, Write("in.csv", std::string(kHeading) + kRecord)});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "Cannot create file \"" + out + "\". No such file or directory\n");
}

TEST_F(CliTest, TableAsJson) {
  const CliRun run = Excel2Xml(
      {"--table", Write("in.csv", "a,\"q\"\"\\\",\"x\ny\"\n\t1,2\n")});
  EXPECT_EQ(run.code, 0);
  const std::string empty12 =
      R"(, "", "", "", "", "", "", "", "", "", "", "", "")";
  EXPECT_EQ(run.out, "[\n [\"a\", \"q\\\"\\\\\", \"x\\ny\"" + empty12 +
                         "],\n [\"\\t1\", \"2\", \"\"" + empty12 + "]\n]\n");
}

TEST_F(CliTest, UnreadableInputIsOneLineAndExitTwo) {
  const std::string bad = Write("photo.xls", std::string("BM\0\0\x10\x20", 6));
  CliRun run = Excel2Xml({bad});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "文件“" + bad + "”不是本工具能读取的工作簿\n");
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
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {folder}, {"-o", out, folder}, {"--table", folder}}) {
    SCOPED_TRACE(args.back() + " " + args.front());
    const CliRun run = Excel2Xml(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "无法打开文件“" + folder +
                           "”：这是一个文件夹，转换文件夹中的工作簿请用 -d\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliTest, UsageErrorsAndHelp) {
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
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunExcel2Xml({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("Usage: excel2xml"), std::string::npos);
}

TEST_F(CliTest, NoticesAndHintsFollowTheReport) {
  const std::string input = Write(
      "in.csv", std::string(kHeading) + kRecord +
                    "李娜,身份证,110101199003070022,女,1990-03-07,汉,群众,本科,"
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
  run = Excel2Xml({"--notices=off", input});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, report);
}

TEST_F(CliTest, NoticesFollowTheDocumentAndChangeNoByte) {
  const std::string plain =
      Excel2Xml({Write("plain.csv", std::string(kHeading) + kRecord)}).out;
  std::string wide = std::string(kHeading);
  wide.insert(wide.size() - 1, ",备注");
  std::string record = kRecord;
  record.insert(record.size() - 1, ",多出的一列");
  const CliRun run = Excel2Xml({Write("wide.csv", wide + record)});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, plain);
  EXPECT_EQ(
      run.err,
      "提示：P列（第16列）有2个单元格含数据，只导入前15列，这一列没有导入："
      "P1\n");
}

TEST_F(CliTest, AnErrorValueCellIsNamedAfterTheFailure) {
  using namespace importer::testing;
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
  run = Excel2Xml({"--notices=off", input});
  EXPECT_EQ(run.err,
            "Could not convert variant of type (Error) into type (String)\n");
}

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
  EXPECT_NE(expected.find("<birthday>1988-02-29</birthday>"),
            std::string::npos);
}

}  // namespace
}  // namespace cli
