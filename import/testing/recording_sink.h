#pragma once

// Test support for the readers: a sink that keeps what it is given,
// expected cells, and fixture files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "import/cells/cell_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_choice.h"
#include "import/testing/read_file.h"

namespace importer::testing {

class RecordingSink : public CellSink {
 public:
  void Put(uint32_t row, uint32_t column, CellValue value) override {
    ++puts;
    cells[{row, column}] = std::move(value);
  }
  const CellValue* At(uint32_t row, uint32_t column) const {
    auto it = cells.find({row, column});
    return it == cells.end() ? nullptr : &it->second;
  }
  void SheetRead(std::string_view name, bool hidden) override {
    // A reader that reads the file again tells the sheet again, and what
    // it told of other sheets goes (as SheetGrid has it).
    sheet_read = std::string(name) + (hidden ? " (hidden)" : "");
    other_sheets.clear();
  }
  void OtherSheetWithData(std::string_view name, bool hidden, uint32_t row,
                          uint32_t column) override {
    other_sheets.push_back(std::string(name) + (hidden ? " (hidden)" : "") +
                           " at " + std::to_string(row) + "," +
                           std::to_string(column));
  }
  std::map<std::pair<uint32_t, uint32_t>, CellValue> cells;
  uint64_t puts = 0;
  // What the reader told of the sheets: "name", "name (hidden)"; and of
  // each other sheet with data "name at row,column".
  std::string sheet_read;
  std::vector<std::string> other_sheets;
};

// One expected cell: text for kText and kError, number otherwise.
struct Cell {
  uint32_t row;
  uint32_t column;
  CellKind kind;
  std::string text;
  double number = 0;
};

inline Cell T(uint32_t r, uint32_t c, std::string s) {
  return {r, c, CellKind::kText, std::move(s)};
}
inline Cell N(uint32_t r, uint32_t c, double n) {
  return {r, c, CellKind::kNumber, "", n};
}
inline Cell D(uint32_t r, uint32_t c, double n) {
  return {r, c, CellKind::kDate, "", n};
}
inline Cell C(uint32_t r, uint32_t c, double n) {
  return {r, c, CellKind::kCurrency, "", n};
}
inline Cell B(uint32_t r, uint32_t c, bool b) {
  return {r, c, CellKind::kBoolean, "", b ? 1.0 : 0.0};
}
inline Cell E(uint32_t r, uint32_t c, std::string s) {
  return {r, c, CellKind::kError, std::move(s)};
}

// The sink holds exactly `expected` (cells not listed must be absent).
inline void ExpectCells(const RecordingSink& sink,
                        const std::vector<Cell>& expected) {
  for (const Cell& e : expected) {
    SCOPED_TRACE("row " + std::to_string(e.row) + ", column " +
                 std::to_string(e.column));
    const auto it = sink.cells.find({e.row, e.column});
    ASSERT_NE(it, sink.cells.end());
    const CellValue& v = it->second;
    EXPECT_EQ(v.kind, e.kind);
    switch (e.kind) {
      case CellKind::kText:
      case CellKind::kError:
        EXPECT_EQ(v.text, e.text);
        break;
      case CellKind::kBoolean:
        EXPECT_EQ(v.boolean, e.number != 0);
        break;
      default:
        EXPECT_NEAR(v.number, e.number, 1e-9 * (1 + std::abs(e.number)));
    }
  }
  for (const auto& [at, v] : sink.cells) {
    bool listed = false;
    for (const Cell& e : expected)
      listed |= e.row == at.first && e.column == at.second;
    EXPECT_TRUE(listed || v.kind == CellKind::kEmpty)
        << "unexpected cell at row " << at.first << ", column " << at.second
        << ": " << v.text << v.number;
  }
}

inline std::string FixturePath(const std::string& relative) {
  return std::string(E2X_FIXTURE_DIR) + "/" + relative;
}

inline std::string CorpusPath(const std::string& name) {
  return std::string(E2X_CORPUS_DIR) + "/files/" + name;
}

// What the first sheet of libreoffice_types.ods (and .fods) holds, as
// scripts/make_ods_fixtures.py wrote it.
inline std::vector<Cell> LibreOfficeTypesCells() {
  std::vector<Cell> cells = {
      T(1, 1, "文本"),
      T(1, 2, "  前后空格  "),
      T(1, 3, "a   b"),
      T(1, 4, "第一行\n第二行"),
      T(1, 5, "制表\t符"),
      N(2, 1, 13800138000),
      N(2, 2, 0.5),
      N(2, 3, 1e-5),
      N(2, 4, -3.25),
      N(2, 5, 1.23456789012346e17),
      D(3, 1, 45356),
      D(3, 2, 45356 + (10 * 3600 + 20 * 60 + 30) / 86400.0),
      D(3, 3, 0.5 + 1 / 48.0),
      D(3, 4, 61),
      D(3, 5, 33238),
      C(4, 1, 12.5),
      N(4, 2, 0.125),
      N(4, 3, 1),
      N(4, 4, 0),
      E(4, 5, "#DIV/0!"),
      T(11, 3, "空行之后"),
      T(12, 1, "合并"),
      T(12, 3, "x")};
  for (uint32_t c = 1; c <= 5; ++c) cells.push_back(T(5, c, "同"));
  for (uint32_t r = 6; r <= 9; ++r) {
    cells.push_back(T(r, 1, "重复"));
    cells.push_back(N(r, 3, 7));
  }
  return cells;
}

// The problem a reader reports for `bytes`, failing the test when it reads
// them without complaint.
template <typename Reader>
ReadProblem ProblemOf(Reader reader, const std::string& bytes,
                      std::string* detail = nullptr) {
  RecordingSink sink;
  try {
    reader(bytes, sink);
  } catch (const ReadError& e) {
    if (detail != nullptr) *detail = e.what();
    return e.problem();
  }
  ADD_FAILURE() << "read without error";
  return ReadProblem::kDamaged;
}

// The same for a reader that also takes the worksheet to read: the first.
inline ReadProblem ProblemOf(void (*reader)(std::string_view, CellSink&,
                                            const SheetChoice&),
                             const std::string& bytes,
                             std::string* detail = nullptr) {
  return ProblemOf(
      [reader](std::string_view b, CellSink& sink) { reader(b, sink, {}); },
      bytes, detail);
}

}  // namespace importer::testing
