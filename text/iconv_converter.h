#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// A converter of the system's iconv between two named encodings.
class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool ok() const { return handle_ != nullptr; }

  // Converts all of `in`; nullopt at the first sequence that cannot be
  // converted or that is cut off at the end.
  std::optional<std::string> Convert(std::string_view in);

  // Converts all of `in`, writing `replacement` for each byte that starts a
  // sequence that cannot be converted and going on after it.
  std::string ConvertLenient(std::string_view in, std::string_view replacement);

 private:
  void* handle_;
};

}  // namespace text
