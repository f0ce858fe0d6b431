/*
 * Turns the styles part into a table that tells, by cell format index, how a number shows. The
 * handler only collects format codes and format ids while the XML streams past, and they are
 * matched after the parse, so the order of the two sections does not matter.
 */
#include "import/xlsx/xlsx_styles.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "import/xlsx/xlsx_xml.h"

namespace importer::xlsx {
namespace {

// More cell formats than the spreadsheet allows (64,000); the rest of an
// absurd list is ignored rather than kept.
constexpr size_t kMaxCellFormats = size_t{1} << 20;

// A missing, non-numeric or overflowing id gives 0, since from_chars then leaves `id` alone.
int FormatId(const char** attributes) {
  const char* value = FindAttribute(attributes, "numFmtId");
  int id = 0;
  if (value != nullptr) std::from_chars(value, value + std::strlen(value), id);
  return id;
}

class StylesHandler : public PartHandler {
 public:
  void StartElement(std::string_view name, const char** attributes) override {
    ++depth_;
    // Depth 1 is the root, 2 a section and 3 its entries. The section is checked because <xf> also
    // occurs under <cellStyleXfs>, whose entries would shift the indexes.
    if (depth_ == 2) {
      section_ = name == "numFmts"   ? kNumFmts
                 : name == "cellXfs" ? kCellXfs
                                     : kOther;
    } else if (depth_ == 3 && section_ == kNumFmts && name == "numFmt") {
      const char* code = FindAttribute(attributes, "formatCode");
      // A repeated id keeps its last code.
      codes_[FormatId(attributes)] = code == nullptr ? "" : code;
    } else if (depth_ == 3 && section_ == kCellXfs && name == "xf") {
      if (xf_ids_.size() < kMaxCellFormats)
        xf_ids_.push_back(FormatId(attributes));
    }
  }
  void EndElement(std::string_view) override {
    // The depth is compared before it is decremented, so this is the end of a section.
    if (depth_-- == 2) section_ = kOther;
  }

  CellFormats Result() const {
    std::unordered_map<int, NumberFormatKind> custom;
    for (const auto& [id, code] : codes_) custom[id] = ClassifyFormatCode(code);
    CellFormats formats;
    formats.reserve(xf_ids_.size());
    for (int id : xf_ids_) {
      // A custom code wins even where its id is also a built-in one.
      auto it = custom.find(id);
      formats.push_back(it != custom.end() ? it->second
                                           : ClassifyBuiltinFormat(id));
    }
    return formats;
  }

 private:
  enum Section { kOther, kNumFmts, kCellXfs };
  int depth_ = 0;
  Section section_ = kOther;
  std::unordered_map<int, std::string> codes_;
  std::vector<int> xf_ids_;
};

}  // namespace

CellFormats ReadCellFormats(const ZipArchive& zip, const std::string& part) {
  StylesHandler handler;
  ParsePart(zip, part, handler);
  return handler.Result();
}

}  // namespace importer::xlsx
