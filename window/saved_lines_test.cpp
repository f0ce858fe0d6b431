#include "window/saved_lines.h"

#include <string>
#include <vector>

#include "conversion/saved_file.h"
#include "gtest/gtest.h"

namespace window {
namespace {

// The saved file's bytes read back as the lines they were made of, in
// whatever parts they come: characters GBK holds and those written as
// references alike.
TEST(SavedLinesTest, GivesBackTheLinesTheBytesWereMadeOf) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"ascii", {"<?xml version=\"1.0\" encoding=\"GBK\"?>", "<a>1</a>"}},
      {"chinese", {"<name>张伟</name>", "<addr>北京市朝阳区</addr>"}},
      {"beyond gbk", {"<name>😀李𠀀</name>", "<x>\xE2\x98\x83</x>"}},
      {"escaped markup", {"<n>A&amp;#x41;B&lt;C&gt;</n>", "&amp;"}},
      {"empty lines", {"", "<a/>", ""}},
      {"one line", {"<only/>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One part, and a part per line.
    std::vector<std::string> per_line;
    for (const std::string& line : c.lines) {
      per_line.push_back(conversion::SavedFileBytes({line}));
    }
    for (const std::vector<std::string>& parts :
         {conversion::SavedFileParts(c.lines), per_line}) {
      const SavedLines saved(parts);
      ASSERT_EQ(saved.Count(), c.lines.size());
      EXPECT_EQ(saved.Utf8Lines(), c.lines);
      EXPECT_EQ(saved.Parts(), parts);
      for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(saved.Line(i), QString::fromStdString(c.lines[i]));
        EXPECT_EQ(saved.Bytes(i),
                  conversion::SavedFileBytes({c.lines[i]}).size() - 2);
      }
    }
  }
  EXPECT_TRUE(SavedLines().empty());
  EXPECT_TRUE(SavedLines(std::vector<std::string>{}).empty());
}

}  // namespace
}  // namespace window
