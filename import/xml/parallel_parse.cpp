#include "import/xml/parallel_parse.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/processors.h"

namespace importer::xlsx {
namespace {

// Bytes of item markup per run.
constexpr size_t kRunBytes = size_t{1} << 19;
// A run with no item end in this many bytes is no part this reader cuts.
constexpr size_t kMaxRunBytes = size_t{16} << 20;
// How far the markup before the container may reach.
constexpr size_t kMaxPrologueBytes = size_t{16} << 20;
constexpr unsigned kMaxWorkers = 8;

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

RunCutter::RunCutter(const std::string& part, std::string_view container,
                     std::string_view item,
                     std::function<void(std::string)> emit)
    : container_(container),
      item_(item),
      run_start_("<" + container_ + ">"),
      run_end_("</" + container_ + ">"),
      emit_(std::move(emit)),
      outer_(part, ignoring_) {}

RunCutter::~RunCutter() = default;

void RunCutter::Feed(std::string_view piece) {
  if (in_body_) {
    run_.append(piece);
    ScanBody();
  } else {
    prologue_.append(piece);
    FindBody();
  }
}

// The end of the part: the last run ends at the container's end tag, and
// the markup after it goes to the structure check.
void RunCutter::Finish() {
  if (!in_body_) throw CannotCut();
  const size_t at = run_.rfind(end_tag_);
  if (at == std::string::npos || at < run_start_.size()) throw CannotCut();
  std::string last = run_.substr(0, at);
  last.append(run_end_);
  emit_(std::move(last));
  outer_.Feed(std::string_view(run_).substr(at), true);
}

void RunCutter::FindBody() {
  const std::string_view text = prologue_;
  if (text.size() >= 2 && (text[0] == '\xFF' || text[0] == '\xFE' ||
                           text[0] == '\0' || text[1] == '\0')) {
    throw CannotCut();  // UTF-16 or UTF-32
  }
  const size_t at = text.find(container_);
  if (at == std::string_view::npos) {
    if (text.size() > kMaxPrologueBytes) throw CannotCut();
    return;
  }
  // The tag opens at "<" right before the name or before its prefix.
  size_t open = at;
  if (open > 0 && text[open - 1] == ':') {
    --open;
    while (open > 0 && IsNameChar(text[open - 1])) --open;
  }
  const size_t after = at + container_.size();
  if (open == 0 || text[open - 1] != '<') throw CannotCut();
  if (after < text.size() && text[after] != '>' && text[after] != ' ' &&
      text[after] != '\t' && text[after] != '\r' && text[after] != '\n') {
    throw CannotCut();
  }
  const size_t close = TagEnd(text, after);
  if (close == std::string_view::npos) {
    if (text.size() > kMaxPrologueBytes) throw CannotCut();
    return;
  }
  const std::string prefix(text.substr(open, at - open));
  const std::string_view before = text.substr(0, open - 1);
  const size_t bom = before.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (text[close - 1] == '/' || before.find("<!") != std::string_view::npos ||
      before.find("<?", bom + 1) != std::string_view::npos ||
      DeclaresOtherEncoding(before.substr(bom))) {
    throw CannotCut();
  }
  end_tag_ = "</" + prefix + container_ + ">";
  item_end_ = "</" + prefix + item_ + ">";
  outer_.Feed(text.substr(0, close + 1), false);
  run_ = run_start_;
  run_.append(text.substr(close + 1));
  in_body_ = true;
  prologue_.clear();
  prologue_.shrink_to_fit();
  ScanBody();
}

// Gives up on markup other than elements: "<!" or "<?". Both marks are
// rare in these parts, so looking for them is cheaper than for '<'.
void RunCutter::ScanBody() {
  const char* begin = run_.data();
  const char* end = begin + run_.size();
  for (char mark : {'!', '?'}) {
    const char* p = begin + std::max<size_t>(scanned_, 1);
    while ((p = static_cast<const char*>(std::memchr(p, mark, end - p))) !=
           nullptr) {
      if (p[-1] == '<') throw CannotCut();
      ++p;
    }
  }
  scanned_ = run_.size();
  if (run_.size() >= kRunBytes) Cut();
}

void RunCutter::Cut() {
  // Only the bytes not yet searched can hold an item end; one may have
  // begun in the last bytes searched before.
  const size_t from = std::max(run_start_.size(), cut_searched_);
  const size_t found = std::string_view(run_).substr(from).rfind(item_end_);
  cut_searched_ = run_.size() - std::min(run_.size(), item_end_.size() - 1);
  if (found == std::string_view::npos) {
    if (run_.size() > kMaxRunBytes) throw CannotCut();
    return;
  }
  const size_t cut = from + found + item_end_.size();
  std::string next = run_start_;
  next.append(run_, cut, std::string::npos);
  run_.resize(cut);
  run_.append(run_end_);
  emit_(std::move(run_));
  run_ = std::move(next);
  scanned_ = run_.size();
  cut_searched_ = 0;
}

unsigned RunWorkers() {
  return std::min(kMaxWorkers, base::UsableProcessors());
}

RunPool::RunPool(unsigned threads) {
  try {
    for (unsigned i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  } catch (...) {
    // The threads started must end before the vector of them goes.
    Stop();
    throw;
  }
}

RunPool::~RunPool() { Stop(); }

void RunPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void RunPool::Submit(std::function<void()> task) {
  if (threads_.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void RunPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

RunPool& RunPool::ForSheets() {
  static RunPool pool(RunWorkers());
  return pool;
}

RunPool& RunPool::ForStrings() {
  static RunPool pool(RunWorkers());
  return pool;
}

}  // namespace importer::xlsx
