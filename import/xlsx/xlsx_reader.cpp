// Office Open XML workbooks (.xlsx, .xlsm): the package relationships lead
// to the workbook part, whose first worksheet in tab order is streamed with
// its shared strings and cell formats.

#include "import/xlsx/xlsx_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/workers.h"
#include "import/cells/read_error.h"
#include "import/xlsx/xlsx_package.h"
#include "import/xlsx/xlsx_shared_strings.h"
#include "import/xlsx/xlsx_sheet.h"
#include "import/xlsx/xlsx_styles.h"
#include "import/xml/parallel_parse.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

using xlsx::PartIndex;
using xlsx::Relationship;

// The entry of the part a relationship of `source` points at, or nullopt
// when the package lacks it.
std::optional<std::string> TargetEntry(const PartIndex& parts,
                                       const std::string& source,
                                       const Relationship& relationship) {
  return parts.Find(xlsx::ResolveTarget(source, relationship.target));
}

const Relationship* FirstOfKind(const std::vector<Relationship>& relationships,
                                std::string_view kind) {
  for (const Relationship& r : relationships) {
    if (!r.external && xlsx::HasKind(r, kind)) return &r;
  }
  return nullptr;
}

// The workbook part: the target of the package's officeDocument
// relationship. Packages of other documents (text, slides) and zip files
// of other kinds are no workbook.
std::string WorkbookPart(const ZipArchive& zip, const PartIndex& parts,
                         const std::vector<Relationship>& package_rels) {
  std::optional<std::string> entry;
  if (const Relationship* office =
          FirstOfKind(package_rels, "officeDocument")) {
    entry = TargetEntry(parts, "", *office);
    if (!entry) {
      throw ReadError(
          ReadProblem::kDamaged,
          "压缩包中缺少文档部件 " + xlsx::ResolveTarget("", office->target));
    }
  } else if (package_rels.empty()) {
    // A package without its relationships part, as some hand-made files
    // are, still has its workbook at the usual place.
    entry = parts.Find("xl/workbook.xml");
  }
  if (!entry) {
    throw ReadError(ReadProblem::kNotWorkbook, "压缩包中没有 Excel 工作簿");
  }
  const std::optional<std::string> type =
      xlsx::ContentTypeOf(zip, parts, *entry);
  if (type && !xlsx::IsXmlWorkbookType(*type)) {
    throw ReadError(
        ReadProblem::kNotWorkbook,
        "压缩包中的文档不是 XML 格式的 Excel 工作簿（" + *type + "）");
  }
  return *entry;
}

// The entry of worksheet `sheet`, or nullopt when it is a chart sheet,
// dialog sheet or macro sheet. Throws kDamaged when its part is missing.
std::optional<std::string> WorksheetEntry(
    const PartIndex& parts, const std::string& workbook,
    const xlsx::SheetEntry& sheet,
    const std::unordered_map<std::string, const Relationship*>& by_id) {
  auto it = by_id.find(sheet.relationship_id);
  if (it == by_id.end() || it->second->external ||
      !xlsx::HasKind(*it->second, "worksheet")) {
    return std::nullopt;
  }
  std::optional<std::string> entry = TargetEntry(parts, workbook, *it->second);
  if (!entry) {
    throw ReadError(ReadProblem::kDamaged,
                    "工作表“" + sheet.name + "”的部件 " +
                        xlsx::ResolveTarget(workbook, it->second->target) +
                        " 不存在");
  }
  return entry;
}

// The first worksheet in tab order: its index in `info.sheets` and its
// entry. Chart sheets, dialog sheets and macro sheets are passed over,
// hidden worksheets are not.
std::pair<size_t, std::string> FirstWorksheetPart(
    const PartIndex& parts, const std::string& workbook,
    const xlsx::WorkbookInfo& info,
    const std::unordered_map<std::string, const Relationship*>& by_id) {
  for (size_t i = 0; i < info.sheets.size(); ++i) {
    if (std::optional<std::string> entry =
            WorksheetEntry(parts, workbook, info.sheets[i], by_id)) {
      return {i, std::move(*entry)};
    }
  }
  throw ReadError(ReadProblem::kNoWorksheet,
                  info.sheets.empty() ? "工作簿中没有任何工作表"
                                      : "工作簿中只有图表工作表或对话框工作表");
}

// The worksheet `choice` names, counted in tab order among the worksheets
// (hidden ones too): its index and entry. Once it is found, a later sheet
// whose part is missing is passed over. Throws kNoSuchSheet naming the
// worksheets there are.
std::pair<size_t, std::string> ChosenWorksheetPart(
    const PartIndex& parts, const std::string& workbook,
    const xlsx::WorkbookInfo& info,
    const std::unordered_map<std::string, const Relationship*>& by_id,
    const SheetChoice& choice) {
  std::vector<std::string> names;
  std::optional<std::pair<size_t, std::string>> chosen;
  for (size_t i = 0; i < info.sheets.size(); ++i) {
    std::optional<std::string> entry;
    try {
      entry = WorksheetEntry(parts, workbook, info.sheets[i], by_id);
    } catch (const ReadError&) {
      if (!chosen) throw;
      continue;
    }
    if (!entry) continue;
    names.push_back(info.sheets[i].name);
    if (!chosen && (choice.name.empty() ? names.size() == choice.number
                                        : names.back() == choice.name)) {
      chosen = std::make_pair(i, std::move(*entry));
    }
  }
  if (!chosen) {
    throw ReadError(ReadProblem::kNoSuchSheet,
                    NoSuchSheetDetail(choice, names));
  }
  return std::move(*chosen);
}

// Ends a look into another worksheet at its first cell with a value.
class FirstValueSink : public CellSink {
 public:
  struct Found {
    uint32_t row;
    uint32_t column;
  };
  void Put(uint32_t row, uint32_t column, CellValue value) override {
    if (value.kind == CellKind::kEmpty ||
        (value.kind == CellKind::kText && value.text.empty())) {
      return;
    }
    throw Found{row, column};
  }
  void PutStoredText(uint32_t row, uint32_t column,
                     std::string_view text) override {
    if (!text.empty()) throw Found{row, column};
  }
};

// Tells `sink` the sheet read (index `read`) and which other worksheets
// from index `from` on hold data, reading each no further than its first
// cell with a value. A sheet that cannot be read counts as empty: it is no
// part of the import.
void TellSheets(
    const ZipArchive& zip, const PartIndex& parts, const std::string& workbook,
    const xlsx::WorkbookInfo& info,
    const std::unordered_map<std::string, const Relationship*>& by_id,
    size_t read, size_t from, const xlsx::SheetContext& context,
    CellSink& sink) {
  sink.SheetRead(info.sheets[read].name, info.sheets[read].hidden);
  for (size_t i = from; i < info.sheets.size(); ++i) {
    if (i == read) continue;
    const xlsx::SheetEntry& sheet = info.sheets[i];
    try {
      const std::optional<std::string> entry =
          WorksheetEntry(parts, workbook, sheet, by_id);
      if (!entry) continue;
      FirstValueSink probe;
      xlsx::ReadWorksheetSequentially(zip, *entry, context, probe);
    } catch (const FirstValueSink::Found& found) {
      sink.OtherSheetWithData(sheet.name, sheet.hidden, found.row,
                              found.column);
    } catch (const std::exception&) {
    }
  }
}

// The shared strings part, also found at its usual place when the workbook
// forgets to relate it.
std::optional<std::string> SharedStringsPart(
    const PartIndex& parts, const std::string& workbook,
    const std::vector<Relationship>& relationships) {
  if (const Relationship* r = FirstOfKind(relationships, "sharedStrings")) {
    return TargetEntry(parts, workbook, *r);
  }
  return parts.Find(xlsx::ResolveTarget(workbook, "sharedStrings.xml"));
}

// The shared strings of part `entry`. Large workbooks are read faster
// when they are read while the sheet is: on a thread of their own.
base::Task<xlsx::SharedStrings> SharedStringsOf(
    std::string_view bytes, const ZipArchive& zip,
    const std::optional<std::string>& entry,
    const std::shared_ptr<xlsx::StringsSoFar>& so_far) {
  if (!entry) return xlsx::ReadyStrings(xlsx::SharedStrings());
  if (WorthRuns(zip.DeclaredSize(*entry))) {
    return base::Workers::Shared().Start([bytes, part = *entry, so_far] {
      const ZipArchive own(bytes);
      return xlsx::ReadSharedStrings(own, part, so_far.get());
    });
  }
  return xlsx::ReadyStrings(xlsx::ReadSharedStrings(zip, *entry));
}

}  // namespace

// Tells `sink` the package's custom text properties and its keywords. A
// part that cannot be read holds none: it is no part of the import.
void TellProperties(const ZipArchive& zip, const PartIndex& parts,
                    const std::vector<Relationship>& package_rels,
                    CellSink& sink) {
  const struct {
    const char* kind;
    std::vector<xlsx::CustomProperty> (*read)(const ZipArchive&,
                                              const std::string&);
  } kinds[] = {{"core-properties", xlsx::ReadCoreKeywords},
               {"custom-properties", xlsx::ReadCustomProperties}};
  for (const auto& kind : kinds) {
    const Relationship* r = FirstOfKind(package_rels, kind.kind);
    if (r == nullptr) continue;
    try {
      const std::optional<std::string> entry = TargetEntry(parts, "", *r);
      if (!entry) continue;
      for (const xlsx::CustomProperty& property : kind.read(zip, *entry)) {
        sink.WorkbookProperty(property.name, property.value);
      }
    } catch (const std::exception&) {
    }
  }
}

void ReadXlsx(std::string_view bytes, CellSink& sink,
              const SheetChoice& choice) {
  const ZipArchive zip(bytes);
  const PartIndex parts(zip);
  const std::vector<Relationship> package_rels =
      xlsx::ReadRelationships(zip, parts, "");
  const std::string workbook = WorkbookPart(zip, parts, package_rels);
  const xlsx::WorkbookInfo info = xlsx::ReadWorkbook(zip, workbook);
  if (!info.is_workbook) {
    throw ReadError(ReadProblem::kNotWorkbook,
                    "文档部件 " + workbook + " 不是 Excel 工作簿");
  }
  const std::vector<Relationship> relationships =
      xlsx::ReadRelationships(zip, parts, workbook);
  std::unordered_map<std::string, const Relationship*> by_id;
  for (const Relationship& r : relationships) by_id.emplace(r.id, &r);
  const auto [sheet_index, sheet] =
      choice.IsFirst()
          ? FirstWorksheetPart(parts, workbook, info, by_id)
          : ChosenWorksheetPart(parts, workbook, info, by_id, choice);

  xlsx::CellFormats formats;
  if (const Relationship* r = FirstOfKind(relationships, "styles")) {
    if (const std::optional<std::string> entry =
            TargetEntry(parts, workbook, *r)) {
      formats = xlsx::ReadCellFormats(zip, *entry);
    }
  }
  // The sheet's cells of shared strings already read go on to the sink
  // while the rest are read.
  const auto so_far = std::make_shared<xlsx::StringsSoFar>();
  const xlsx::SheetContext context{
      SharedStringsOf(bytes, zip,
                      SharedStringsPart(parts, workbook, relationships),
                      so_far),
      formats, info.date1904, so_far.get()};
  xlsx::ReadWorksheet(zip, sheet, context, sink);
  // A damaged shared strings part fails the reading even when the sheet
  // has no cell that needs it.
  context.strings.Get();
  TellProperties(zip, parts, package_rels, sink);
  // Of a chosen worksheet, those before it are told too.
  TellSheets(zip, parts, workbook, info, by_id, sheet_index,
             choice.IsFirst() ? sheet_index + 1 : 0, context, sink);
}

}  // namespace importer
