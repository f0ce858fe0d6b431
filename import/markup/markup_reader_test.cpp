/*
 * Feeds the bytes of a flat OpenDocument fixture to ReadMarkup and compares the recorded cells
 * with the list from LibreOfficeTypesCells; the test stops early if the fixture yields no bytes.
 */
#include "import/markup/markup_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/testing/recording_sink.h"

namespace importer {
namespace {

using testing::ExpectCells;
using testing::RecordingSink;

RecordingSink Read(const std::string& bytes) {
  RecordingSink sink;
  ReadMarkup(bytes, sink);
  return sink;
}

TEST(FlatOdsTest, LibreOfficeFlatFile) {
  const std::string bytes = testing::ReadFileBytes(
      testing::FixturePath("ods/testdata/libreoffice_types.fods"));
  ASSERT_FALSE(bytes.empty());
  ExpectCells(Read(bytes), testing::LibreOfficeTypesCells());
}

}  // namespace
}  // namespace importer
