#include "cli/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/cli.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

const char kHeading[] =
    "姓名,证件类型,证件号码,性别,出生日期,民族,政治面貌,文化程度,毕业学校,"
    "户籍所在地,通信地址,联系电话,移动电话,邮政编码,电子邮件\n";

std::string Record(const std::string& name, const std::string& id) {
  return name + ",身份证," + id +
         ",男,1990-03-07,汉族,群众,本科,某大学,北京,北京东城,,13800138000,"
         "100010,a@b.cn\n";
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Each test runs in a process of its own.
    dir_ = fs::temp_directory_path() /
           ("e2x_batch_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
#else
    char tmpl[] = "/tmp/e2x_batch_XXXXXX";
    dir_ = mkdtemp(tmpl);
#endif
    out_ = dir_ / "out";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const fs::path& relative, const std::string& bytes) {
    const fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  struct Run {
    int code;
    std::string out;
    std::string err;
  };
  Run Batch(std::vector<std::string> inputs,
            std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--current-year=2026", "-d",
                                     out_.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::ostringstream out, err;
    const int code = RunExcel2Xml(args, out, err);
    return {code, out.str(), err.str()};
  }

  fs::path dir_;
  fs::path out_;
};

TEST_F(BatchTest, FoldersGiveTheirWorkbooksByContentAndStemsStayApart) {
  Write("in/a.csv", std::string(kHeading) + Record("张伟", "1"));
  Write("in/renamed.dat", std::string(kHeading));  // a workbook by content
  Write("in/.hidden.csv", kHeading);
  Write("in/~$a.xls", "lock");
  Write("in/a.problems.txt", "earlier output");
  Write("in/a.notices.txt", "earlier output");
  Write("in/old.xml", "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n");
  Write("in/notes.txt", "just some words\n");
  Write("in/photo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  Write("in/deeper/b.csv", kHeading);
  const std::string other = Write("other/A.csv", kHeading);
  std::vector<std::string> skipped;
  const std::vector<BatchInput> inputs =
      ExpandBatchInputs({(dir_ / "in").string(), other}, skipped);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].path.filename(), "a.csv");
  EXPECT_EQ(inputs[0].stem, "a");
  EXPECT_EQ(inputs[1].path.filename(), "renamed.dat");
  EXPECT_EQ(inputs[2].path.filename(), "A.csv");
  EXPECT_EQ(inputs[2].stem, "A (2)");  // letter case ignored, as on Windows
  ASSERT_EQ(skipped.size(), 3u);
  EXPECT_EQ(fs::path(skipped[0]).filename(), "notes.txt");
  EXPECT_EQ(fs::path(skipped[1]).filename(), "old.xml");
  EXPECT_EQ(fs::path(skipped[2]).filename(), "photo.png");
}

TEST_F(BatchTest, EachInputGetsItsOutputAndOldOnesOfTheOtherKindGo) {
  const std::string good = Write(
      "good.csv", std::string(kHeading) + Record("张伟", "110101199003071234"));
  const std::string bad = Write(
      "bad.csv", std::string(kHeading) + Record("李娜", "110101199003071234") +
                     Record("王芳", "110101199003071234"));
  const std::string broken =
      Write("broken.xls", std::string("BM\0\0\x10\x20", 6));
  Write("out/good.problems.txt", "stale");
  Write("out/bad.xml", "stale");
  const Run run = Batch({good, bad, broken});
  EXPECT_EQ(run.code, 2);

  std::ostringstream single_out, single_err;
  ASSERT_EQ(RunExcel2Xml({"--current-year=2026", good}, single_out, single_err),
            0);
  EXPECT_EQ(Slurp(out_ / "good.xml"), single_out.str());
  EXPECT_FALSE(fs::exists(out_ / "good.problems.txt"));
  EXPECT_FALSE(fs::exists(out_ / "good.notices.txt"));

  EXPECT_FALSE(fs::exists(out_ / "bad.xml"));
  EXPECT_EQ(Slurp(out_ / "bad.problems.txt"),
            "\xEF\xBB\xBF"
            "导入的EXECL文件数据出错：\r\n"
            "(第3行，第3列)与(第2行，第3列)重复，C3与C2数据重复！\r\n");
  EXPECT_EQ(Slurp(out_ / "broken.problems.txt"),
            "\xEF\xBB\xBF文件“" + broken + "”不是本工具能读取的工作簿\r\n");

  EXPECT_EQ(run.out,
            good + "：1 条记录，已转换\n" + bad + "：2 条记录，1 个问题\n" +
                broken + "：失败：文件“" + broken +
                "”不是本工具能读取的工作簿\n"
                "共 3 个文件：1 个已转换，1 个有问题，1 个失败\n"
                "提示：身份证号110101199003071234出现在多个文件中：" +
                good + " 第2行，" + bad + " 第2行，" + bad + " 第3行\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(BatchTest, NoticesGoBesideTheOutputs) {
  // A blank row ends the scan: the record below it is not read.
  const std::string gap = Write(
      "gap.csv", std::string(kHeading) + Record("张伟", "110101199003071234") +
                     ",,,,,,,,,,,,,,\n" + Record("李娜", "110101199003071235"));
  const std::string bad =
      Write("bad.csv", std::string(kHeading) + Record("王芳", "1") +
                           Record("赵磊", "1") + ",,,,,,,,,,,,,,\n" +
                           Record("李娜", "2"));
  Run run = Batch({gap, bad});
  EXPECT_EQ(run.code, 1);
  const std::string notices = Slurp(out_ / "gap.notices.txt");
  EXPECT_EQ(notices.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(notices.find("提示："), std::string::npos);
  EXPECT_EQ(notices.substr(notices.size() - 2), "\r\n");
  const std::string problems = Slurp(out_ / "bad.problems.txt");
  EXPECT_NE(problems.find("数据重复！\r\n提示："), std::string::npos);
  EXPECT_NE(run.out.find("gap.csv：1 条记录，已转换，1 条提示"),
            std::string::npos);

  run = Batch({gap, bad}, {"--notices=off"});
  EXPECT_FALSE(fs::exists(out_ / "gap.notices.txt"));  // the earlier one goes
  EXPECT_EQ(Slurp(out_ / "bad.problems.txt").find("提示："), std::string::npos);
}

TEST_F(BatchTest, MarkedWorkbooksGoBesideTheReportsAndHintedDocuments) {
  const std::string good =
      Write("in/good.csv", std::string(kHeading) + Record("张伟", "11"));
  // Full-width digits in the number: converted, with a hint.
  Write("in/hinted.csv", std::string(kHeading) + Record("李娜", "１２"));
  Write("in/bad.csv",
        std::string(kHeading) + Record("王芳", "1") + Record("赵磊", "1"));
  Write("out/good.problems.xlsx", "left from an earlier run");
  Run run = Batch({(dir_ / "in").string()}, {"--marked", "--notices=off"});
  EXPECT_EQ(run.code, 1) << run.err;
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
  EXPECT_EQ(Slurp(out_ / "bad.problems.xlsx").substr(0, 2), "PK");

  // A later batch over the folder of outputs passes over them all.
  const std::string before = Slurp(out_ / "bad.problems.xlsx");
  fs::copy_file(good, out_ / "again.csv");
  run = Batch({out_.string()}, {"--marked"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.find("problems.xlsx"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("again.csv"), std::string::npos) << run.out;
  EXPECT_EQ(Slurp(out_ / "bad.problems.xlsx"), before);
}

TEST_F(BatchTest, ExitCodeIsTheWorstAndParallelRunsGiveTheSameFiles) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) {
    std::string rows = kHeading;
    for (int r = 0; r < 50; ++r) {
      rows += Record("张伟", std::to_string(i * 1000 + r +
                                            (i % 5 == 0 && r == 9 ? -1 : 0)));
    }
    inputs.push_back(Write("in/w" + std::to_string(100 + i) + ".csv", rows));
  }
  const Run parallel = Batch({(dir_ / "in").string()}, {"-j", "8"});
  EXPECT_EQ(parallel.code, 1);
  std::vector<std::string> first;
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "w" + std::to_string(100 + i);
    first.push_back(
        Slurp(out_ / (stem + (i % 5 == 0 ? ".problems.txt" : ".xml"))));
    EXPECT_FALSE(first.back().empty()) << stem;
  }
  fs::remove_all(out_);
  const Run sequential = Batch({(dir_ / "in").string()}, {"-j1"});
  EXPECT_EQ(sequential.out, parallel.out);
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "w" + std::to_string(100 + i);
    EXPECT_EQ(Slurp(out_ / (stem + (i % 5 == 0 ? ".problems.txt" : ".xml"))),
              first[static_cast<size_t>(i)]);
  }
}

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
  for (const Case& c : std::vector<Case>{{8, 100000 * mb, 8},
                                         {8, 2100 * mb, 3},
                                         {8, 100 * mb, 1},
                                         {3, 0, 1}}) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(BatchJobs(c.requested, c.memory, 700 * mb), c.jobs);
  }
  EXPECT_GE(BatchJobs(0, 100000 * mb, 700 * mb), 1u);
}

}  // namespace
}  // namespace cli
