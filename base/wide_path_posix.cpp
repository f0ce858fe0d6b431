#include "base/wide_path.h"

namespace base {

bool FileNamesAreUtf8() { return false; }

}  // namespace base
