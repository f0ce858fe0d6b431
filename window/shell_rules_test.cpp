#include "window/shell_rules.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace window {
namespace {

TEST(WithFullStopTest, AppendsOnlyAfterCharactersAboveFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Stream write error", "Stream write error."},
      {"ends in a full stop.", "ends in a full stop."},
      {"", ""},
      {"dash -", "dash -"},        // 0x2D
      {"comma ,", "comma ,"},      // 0x2C
      {"paren (x)", "paren (x)"},  // 0x29
      {"slash /", "slash /."},     // 0x2F
      {"digit 7", "digit 7."},
      {"trailing blank ", "trailing blank "},
      {"line\n", "line\n"},
      {"无法打开文件“a.xls”：No such file or directory",
       "无法打开文件“a.xls”：No such file or directory."},
      // Every character beyond ASCII is above the full stop, a full-width
      // exclamation mark included.
      {"数据出错！", "数据出错！."},
      {"引号”", "引号”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WithFullStop(c.message), c.shown);
  }
}

}  // namespace
}  // namespace window
