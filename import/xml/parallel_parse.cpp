#include "import/xml/parallel_parse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "import/xml/expat_parser.h"

namespace importer {
namespace {

// Bytes of item markup per run, and room for the piece that passes it.
constexpr size_t kRunBytes = size_t{1} << 19;
constexpr size_t kRunSlack = size_t{1} << 17;
// A run with no item end in this many bytes is no part this reader cuts.
constexpr size_t kMaxRunBytes = size_t{16} << 20;
// How far the markup before the container may reach.
constexpr size_t kMaxPrologueBytes = size_t{16} << 20;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Whether the XML declaration at the start of `prologue`, if any, declares
// an encoding other than UTF-8. Runs are parsed as UTF-8.
bool DeclaresOtherEncoding(std::string_view prologue) {
  if (prologue.substr(0, 5) != "<?xml") return false;
  const std::string_view declaration = prologue.substr(0, prologue.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  const size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return true;
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return true;
  std::string name(declaration.substr(open + 1, close - open - 1));
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name != "utf-8" && name != "utf8";
}

// The end of the start tag that begins at `from`, quotes respected, or
// npos when the text does not hold it yet.
size_t TagEnd(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"' || text[i] == '\'') {
      i = text.find(text[i], i + 1);
      if (i == std::string_view::npos) return i;
    } else if (text[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

RunCutter::RunCutter(Form form, std::function<void(std::string)> emit)
    : form_(std::move(form)),
      emit_(std::move(emit)),
      run_(form_.run_open),
      scanned_(run_.size()),
      cut_searched_(run_.size()),
      end_searched_(run_.size()) {
  for (const std::string& child_end : form_.child_ends)
    longest_child_end_ = std::max(longest_child_end_, child_end.size());
  run_.reserve(kRunBytes + kRunSlack);
}

bool RunCutter::Feed(std::string_view piece) {
  if (done_) return false;
  run_.append(piece);
  FindLastChildEnd();
  // The container's end tag follows the last child's end; one that stands
  // before it leaves a run that is no sequence of whole children, which
  // fails to parse. So only the bytes after it are searched, which are few.
  const std::string_view run = run_;
  size_t from = end_searched_;
  if (last_child_end_ != std::string_view::npos)
    from = std::max(from, last_child_end_);
  const size_t found = run.find(form_.end_tag, from);
  const bool end = found != std::string_view::npos;
  const size_t body_end = end ? found : run.size();
  end_searched_ = std::max(
      from, run.size() - std::min(run.size(), form_.end_tag.size() - 1));
  // Gives up on markup other than elements: "<!" or "<?". Both marks are
  // rare in these parts, so looking for them is cheaper than for '<'.
  const char* begin = run_.data();
  for (char mark : {'!', '?'}) {
    const char* p = begin + std::max<size_t>(scanned_, 1);
    const char* const last = begin + body_end;
    while (p < last && (p = static_cast<const char*>(
                            std::memchr(p, mark, last - p))) != nullptr) {
      if (p[-1] == '<') throw CannotCut();
      ++p;
    }
  }
  scanned_ = body_end;
  if (!end) {
    if (run_.size() >= kRunBytes) Cut();
    return true;
  }
  rest_ = run_.substr(body_end);
  run_.resize(body_end);
  run_.append(form_.run_close);
  emit_(std::move(run_));
  run_.clear();
  done_ = true;
  return false;
}

void RunCutter::Finish() const {
  if (!done_) throw CannotCut();
}

void RunCutter::FindLastChildEnd() {
  // The last child's end lies near the end: looking back from there stops
  // soon. Only the bytes not yet searched can hold a later one; one may
  // have begun in the last bytes searched.
  const std::string_view run = run_;
  for (size_t at = run.size(); at-- > cut_searched_;) {
    if (run[at] != '<' || at + 1 >= run.size() || run[at + 1] != '/') continue;
    bool found = false;
    for (const std::string& child_end : form_.child_ends) {
      if (run.substr(at, child_end.size()) == child_end) {
        last_child_end_ = at + child_end.size();
        found = true;
        break;
      }
    }
    if (found) break;
  }
  cut_searched_ = std::max(
      cut_searched_, run.size() - std::min(run.size(), longest_child_end_ - 1));
}

void RunCutter::Cut() {
  if (last_child_end_ == std::string_view::npos) {
    if (run_.size() > kMaxRunBytes) throw CannotCut();
    return;
  }
  const size_t cut = last_child_end_;
  std::string next;
  next.reserve(kRunBytes + kRunSlack);
  next = form_.run_open;
  next.append(run_, cut, std::string::npos);
  run_.resize(cut);
  run_.append(form_.run_close);
  emit_(std::move(run_));
  run_ = std::move(next);
  scanned_ = run_.size();
  cut_searched_ = form_.run_open.size();
  end_searched_ = form_.run_open.size();
  last_child_end_ = std::string_view::npos;
}

std::optional<ContainerStart> FindContainer(std::string_view text,
                                            std::string_view container) {
  if (text.size() >= 2 && (text[0] == '\xFF' || text[0] == '\xFE' ||
                           text[0] == '\0' || text[1] == '\0')) {
    throw CannotCut();  // UTF-16 or UTF-32
  }
  const size_t at = text.find(container);
  if (at == std::string_view::npos) {
    if (text.size() > kMaxPrologueBytes) throw CannotCut();
    return std::nullopt;
  }
  // The tag opens at "<" right before the name or before its prefix.
  size_t open = at;
  if (open > 0 && text[open - 1] == ':') {
    --open;
    while (open > 0 && IsNameChar(text[open - 1])) --open;
  }
  const size_t after = at + container.size();
  if (open == 0 || text[open - 1] != '<') throw CannotCut();
  if (after < text.size() && text[after] != '>' && text[after] != ' ' &&
      text[after] != '\t' && text[after] != '\r' && text[after] != '\n') {
    throw CannotCut();
  }
  const size_t close = TagEnd(text, after);
  if (close == std::string_view::npos) {
    if (text.size() > kMaxPrologueBytes) throw CannotCut();
    return std::nullopt;
  }
  const std::string_view before = text.substr(0, open - 1);
  const size_t bom = before.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (text[close - 1] == '/' || before.find("<!") != std::string_view::npos ||
      before.find("<?", bom + 1) != std::string_view::npos ||
      DeclaresOtherEncoding(before.substr(bom))) {
    throw CannotCut();
  }
  return ContainerStart{close + 1, std::string(text.substr(open, at - open))};
}

void ParsePartInRuns(const ByteFeed& feed, const std::string& part,
                     const ExpatRules& rules, std::string_view container,
                     std::string_view item,
                     const std::function<void(std::string)>& add) {
  class Ignoring : public XmlEvents {
   public:
    void Start(std::string_view, const char**) override {}
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
  } ignoring;
  ExpatParser outer(ignoring, part, rules);
  std::string prologue;
  std::optional<RunCutter> cutter;
  bool after_container = false;
  feed([&](std::string_view piece) {
    if (after_container) {
      outer.Feed(piece, false);
      return;
    }
    std::string first;
    if (!cutter) {
      prologue.append(piece);
      const std::optional<ContainerStart> start =
          FindContainer(prologue, container);
      if (!start) return;
      outer.Feed(std::string_view(prologue).substr(0, start->content_at),
                 false);
      const std::string name(container);
      cutter.emplace(
          RunCutter::Form{"<" + name + ">",
                          "</" + name + ">",
                          "</" + start->prefix + name + ">",
                          {"</" + start->prefix + std::string(item) + ">"}},
          add);
      first = prologue.substr(start->content_at);
      std::string().swap(prologue);
      piece = first;
    }
    if (!cutter->Feed(piece)) {
      after_container = true;
      outer.Feed(cutter->Rest(), false);
    }
  });
  if (!cutter) throw CannotCut();
  cutter->Finish();
  outer.Feed({}, true);
}

}  // namespace importer
