#include "import/xlsx/xlsx_shared_strings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>

#include "import/cells/read_error.h"
#include "import/xml/parallel_parse.h"
#include "import/xml/xlsx_scan.h"
#include "import/xml/xlsx_xml.h"

namespace importer::xlsx {
namespace {

// The count the part announces is only a hint; a forged one must not
// reserve more than this.
constexpr size_t kMaxReserve = size_t{1} << 20;

[[noreturn]] void ThrowTableTooLarge(const std::string& part) {
  throw ReadError(ReadProblem::kTooLarge,
                  part + std::string(kStringTableDetail) +
                      std::to_string(kMaxSharedStringsBytes >> 20) + " MB");
}

class SharedStringsHandler : public XmlHandler {
 public:
  SharedStringsHandler(const std::string& part, SharedStrings& out)
      : part_(part), out_(out) {}

  void StartElement(std::string_view name, const char** attributes) override {
    ++depth_;
    if (depth_ == 1 && name == "sst") {
      const char* count = FindAttribute(attributes, "uniqueCount");
      size_t n = 0;
      if (count != nullptr)
        std::from_chars(count, count + std::strlen(count), n);
      out_.Reserve(std::min(n, kMaxReserve));
    } else if (depth_ == 2 && name == "si") {
      in_item_ = true;
      text_.clear();
    } else if (in_item_ && name == "rPh") {
      if (phonetic_depth_ == 0) phonetic_depth_ = depth_;
    } else if (in_item_ && name == "t" && phonetic_depth_ == 0) {
      in_text_ = true;
    }
  }

  void EndElement(std::string_view name) override {
    if (depth_ == phonetic_depth_) phonetic_depth_ = 0;
    if (name == "t") in_text_ = false;
    if (depth_ == 2 && in_item_) {
      out_.Add(DecodeEscapes(std::move(text_)));
      text_.clear();
      in_item_ = false;
    }
    --depth_;
  }

  void Characters(std::string_view s) override {
    if (!in_text_) return;
    if (text_.size() + s.size() > kMaxCellTextBytes) {
      throw ReadError(ReadProblem::kTooLarge,
                      part_ + " 中第 " + std::to_string(out_.size() + 1) +
                          " 个共享字符串超过 " +
                          std::to_string(kMaxCellTextBytes) + " 字节");
    }
    if (out_.bytes() + text_.size() + s.size() > kMaxSharedStringsBytes)
      ThrowTableTooLarge(part_);
    text_.append(s);
  }

 private:
  const std::string& part_;
  SharedStrings& out_;
  int depth_ = 0;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;  // depth of the open <rPh>, 0 outside one
  std::string text_;
};

}  // namespace

SharedStrings ReadSharedStringsSequentially(const ZipArchive& zip,
                                            const std::string& part) {
  SharedStrings strings;
  const auto read = [&](bool fast) {
    strings = SharedStrings();
    SharedStringsHandler handler(part, strings);
    if (fast) {
      ScanPart(zip, part, handler);
    } else {
      ParsePart(zip, part, handler);
    }
  };
  ScanOrParse([&] { read(true); }, [&] { read(false); });
  return strings;
}

SharedStrings ReadSharedStrings(const ZipArchive& zip,
                                const std::string& part) {
  if (WorthRuns(zip, part)) {
    try {
      SharedStrings strings;
      ParseInRuns<SharedStrings>(
          zip, part, "sst", "si",
          [&](const std::string& run) {
            SharedStrings piece;
            const auto read = [&](bool fast) {
              piece = SharedStrings();
              SharedStringsHandler handler(part, piece);
              if (fast) {
                ScanXml(run, handler);
              } else {
                ParseXml(run, part, handler);
              }
            };
            ScanOrParse([&] { read(true); }, [&] { read(false); });
            return piece;
          },
          [&](SharedStrings piece) {
            if (strings.bytes() + piece.bytes() > kMaxSharedStringsBytes)
              ThrowTableTooLarge(part);
            strings.Append(piece);
          });
      return strings;
    } catch (const CannotCut&) {
    } catch (const ReadError&) {
    } catch (const std::bad_alloc&) {
      // The one pass needs less memory than the runs under way.
    }
  }
  return ReadSharedStringsSequentially(zip, part);
}

}  // namespace importer::xlsx
