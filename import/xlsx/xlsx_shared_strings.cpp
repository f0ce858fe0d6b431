#include "import/xlsx/xlsx_shared_strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>

#include "import/cells/read_error.h"
#include "import/xlsx/xlsx_scan.h"
#include "import/xlsx/xlsx_xml.h"
#include "import/xml/parallel_parse.h"
#include "import/xml/plain_markup.h"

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

// A <t> at `p` of text that stands for itself, as a piece of the item;
// the position after it, or plain::kNo.
size_t TextElement(std::string_view data, size_t p,
                   std::vector<std::string_view>& pieces) {
  size_t at = plain::Literal(data, p, "<t>");
  if (at == plain::kNo) {
    at = plain::Literal(data, p, "<t xml:space=\"preserve\">");
    if (at == plain::kNo) return plain::kNo;
  }
  const size_t end = plain::TextEnd(data, at);
  const size_t after = plain::Literal(data, end, "</t>");
  if (after != plain::kNo) pieces.push_back(data.substr(at, end - at));
  return after;
}

// The run properties at `p`, if any: <rPr>, empty elements of at most one
// attribute, </rPr>. Returns the position after them (`p` without them),
// or plain::kNo. The elements may be named anything but what the item's
// reading looks for (t, rPh).
size_t RunProperties(std::string_view data, size_t p) {
  size_t at = plain::Literal(data, p, "<rPr>");
  if (at == plain::kNo) return p;
  for (;;) {
    if (const size_t end = plain::Literal(data, at, "</rPr>");
        end != plain::kNo) {
      return end;
    }
    if (at + 1 >= data.size() || data[at] != '<') return plain::kNo;
    const size_t name_at = at + 1;
    size_t q = name_at;
    if (!plain::IsNameStart(data[q]) || data[q] == ':') return plain::kNo;
    ++q;
    while (q < data.size() &&
           plain::kLocalName[static_cast<unsigned char>(data[q])]) {
      ++q;
    }
    const std::string_view name = data.substr(name_at, q - name_at);
    if (name == "t" || name == "rPh" || q >= data.size()) return plain::kNo;
    if (data[q] == ' ') {
      std::string_view attribute;
      std::string_view value;
      q = plain::Attribute(data, q + 1, attribute, value);
      if (q == plain::kNo) return plain::kNo;
    }
    at = plain::Literal(data, q, "/>");
    if (at == plain::kNo) return plain::kNo;
  }
}

class SharedStringsHandler : public PartHandler {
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
      AddItem(text_);
      text_.clear();
      in_item_ = false;
    }
    --depth_;
  }

  void Characters(std::string_view s) override {
    if (!in_text_) return;
    Check(s);
    text_.append(s);
  }

  bool HasWhole() const override { return true; }

  // A string item in the forms writers use for nearly all, read at once:
  //   <si><t>text</t></si>, and <t xml:space="preserve">
  //   <si><r><rPr><sz val="10"/>...</rPr><t>text</t></r>...</si>
  // with text that stands for itself and run properties that are empty
  // elements of at most one attribute. The scanner reads any other.
  size_t Whole(std::string_view data, size_t at) override {
    if (depth_ != 1 || in_item_) return 0;
    size_t p = plain::Literal(data, at, "<si>");
    if (p == plain::kNo) return 0;
    pieces_.clear();
    for (;;) {
      if (const size_t end = plain::Literal(data, p, "</si>");
          end != plain::kNo) {
        p = end;
        break;
      }
      if (const size_t run = plain::Literal(data, p, "<r>");
          run != plain::kNo) {
        p = Properties(data, run);
        if (p == plain::kNo) return 0;
        p = Text(data, p);
        if (p == plain::kNo) return 0;
        p = plain::Literal(data, p, "</r>");
      } else {
        p = Text(data, p);
      }
      if (p == plain::kNo) return 0;
    }
    // What the events of the item do.
    if (pieces_.size() == 1) {
      Check(pieces_[0]);
      AddItem(pieces_[0]);
      return p;
    }
    text_.clear();
    for (const std::string_view piece : pieces_) {
      Check(piece);
      text_.append(piece);
    }
    AddItem(text_);
    text_.clear();
    return p;
  }

 private:
  // Throws when `s` would make the item's text or the table too large.
  void Check(std::string_view s) const {
    if (text_.size() + s.size() > kMaxCellTextBytes) {
      throw ReadError(ReadProblem::kTooLarge,
                      part_ + " 中第 " + std::to_string(out_.size() + 1) +
                          " 个共享字符串超过 " +
                          std::to_string(kMaxCellTextBytes) + " 字节");
    }
    if (out_.bytes() + text_.size() + s.size() > kMaxSharedStringsBytes)
      ThrowTableTooLarge(part_);
  }

  // RunProperties, which a writer writes the same for each run of a font:
  // bytes the same as those of properties read before are those again.
  size_t Properties(std::string_view data, size_t p) {
    const std::string_view rest = data.substr(p);
    for (const std::string& known : known_properties_) {
      if (!known.empty() && rest.size() >= known.size() &&
          std::memcmp(rest.data(), known.data(), known.size()) == 0) {
        return p + known.size();
      }
    }
    const size_t end = RunProperties(data, p);
    if (end != plain::kNo && end - p > 5 && end - p <= kKnownBytes) {
      known_properties_[next_known_] = std::string(data.substr(p, end - p));
      next_known_ = (next_known_ + 1) % known_properties_.size();
    }
    return end;
  }
  size_t Text(std::string_view data, size_t p) {
    return TextElement(data, p, pieces_);
  }
  // Adds the text of an item.
  void AddItem(std::string_view text) {
    // Most items have no escapes: the look for one is cheaper than a copy.
    if (text.find("_x") == std::string_view::npos) {
      out_.Add(text);
    } else {
      out_.Add(DecodeEscapes(std::string(text)));
    }
  }

  const std::string& part_;
  SharedStrings& out_;
  int depth_ = 0;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;  // depth of the open <rPh>, 0 outside one
  std::string text_;
  std::vector<std::string_view> pieces_;  // the texts of a Whole item
  static constexpr size_t kKnownBytes = 256;
  std::array<std::string, 4> known_properties_;
  size_t next_known_ = 0;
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
  strings.Compact();
  return strings;
}

SharedStrings ReadSharedStringsXml(std::string_view xml,
                                   const std::string& part, bool scanned,
                                   size_t piece) {
  SharedStrings strings;
  SharedStringsHandler handler(part, strings);
  if (scanned) {
    ScanXml(xml, handler, piece);
  } else {
    ParseXml(xml, part, handler);
  }
  return strings;
}

SharedStrings ReadSharedStrings(const ZipArchive& zip, const std::string& part,
                                StringsSoFar* so_far) {
  if (WorthRuns(zip.DeclaredSize(part))) {
    // The runs' strings are those of the one pass, in order, so a table
    // they find too large is too large there too: said at once, without
    // reading it again while the runs' strings are still held.
    bool too_large = false;
    try {
      SharedStrings strings;
      ParseInRuns<SharedStrings>(
          [&](const std::function<void(std::string_view)>& take) {
            zip.ReadChunks(part, take);
          },
          part, PartRules(), "sst", "si",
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
            piece.Compact();  // it is held until the whole sheet is read
            return piece;
          },
          [&](SharedStrings piece) {
            if (strings.bytes() + piece.bytes() > kMaxSharedStringsBytes) {
              too_large = true;
              ThrowTableTooLarge(part);
            }
            strings.Append(piece);
            // A run taken has parsed whole, so its cuts fell between two
            // items: its strings are those the one pass gives them.
            if (so_far != nullptr) {
              so_far->Publish(
                  std::make_shared<const SharedStrings>(std::move(piece)));
            }
          });
      if (so_far != nullptr) so_far->Drop();
      return strings;
    } catch (const CannotCut&) {
    } catch (const ReadError&) {
      if (too_large) throw;
    } catch (const std::bad_alloc&) {
      // The one pass needs less memory than the runs under way.
    }
  }
  return ReadSharedStringsSequentially(zip, part);
}

}  // namespace importer::xlsx
