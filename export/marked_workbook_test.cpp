/*
 * Checks how the marked copy's name is derived: a dot in a directory name or at the start of a
 * file name begins no extension, and letter case does not matter.
 */
#include "export/marked_workbook.h"

#include <gtest/gtest.h>

namespace exporter {
namespace {

TEST(MarkedWorkbookTest, NameIsTheSourcesWithProblemsXlsx) {
  const struct {
    const char* source;
    const char* marked;
  } cases[] = {{"/d/学校.xls", "/d/学校.problems.xlsx"},
               {"a.b/c", "a.b/c.problems.xlsx"},
               {"x.XLSX", "x.problems.xlsx"},
               {".hidden", ".hidden.problems.xlsx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(MarkedWorkbookName(c.source), c.marked);
  }
}

}  // namespace
}  // namespace exporter
