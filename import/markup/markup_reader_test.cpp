#include "import/markup/markup_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/testing/recording_sink.h"

namespace importer {
namespace {

using testing::B;
using testing::C;
using testing::Cell;
using testing::D;
using testing::E;
using testing::ExpectCells;
using testing::N;
using testing::ProblemOf;
using testing::RecordingSink;
using testing::T;

RecordingSink Read(const std::string& bytes) {
  RecordingSink sink;
  ReadMarkup(bytes, sink);
  return sink;
}

TEST(FlatOdsTest, LibreOfficeFlatFile) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("markup/testdata/libreoffice_types.fods"));
  ASSERT_FALSE(bytes.empty());
  ExpectCells(Read(bytes), testing::LibreOfficeTypesCells());
}

}  // namespace
}  // namespace importer
