#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "window/output_pane.h"

namespace window {

// An XML document held as the bytes of its saved file (GBK, every line
// ended by CR LF, in consecutive parts, as BuildXML makes them), and shown
// line by line from them: the window keeps the document once, in the form
// the save writes, and the pane reads the lines in view.
class SavedLines : public LineSource {
 public:
  SavedLines() = default;
  // Takes the parts and finds where each line starts.
  explicit SavedLines(std::vector<std::string> parts);

  bool empty() const { return starts_.empty(); }
  // The saved file's bytes, as the parts were given.
  const std::vector<std::string>& Parts() const { return parts_; }
  // Line `line` as the document's text: UTF-8, a character written as a
  // character reference because GBK holds none for it read as itself.
  std::string Utf8Line(size_t line) const;
  // Every line so.
  std::vector<std::string> Utf8Lines() const;

  size_t Count() const override { return starts_.size(); }
  QString Line(size_t line) const override;
  size_t Bytes(size_t line) const override;

 private:
  struct Start {
    uint32_t part;
    uint32_t offset;
  };
  // The saved bytes of line `line`, without its CR LF.
  std::string_view Saved(size_t line) const;

  std::vector<std::string> parts_;
  std::vector<Start> starts_;
};

}  // namespace window
