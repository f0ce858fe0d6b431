/*
 * Holds the namespace URIs that parsed names are compared with; the shared beginning is a macro
 * because adjacent string literals join at compile time, and it is undefined again so as not to
 * reach the files that include this.
 */
#pragma once

#include <string_view>

namespace importer::odf {

// The namespaces of the OpenDocument elements and attributes the readers
// look at.
#define E2X_ODF_NS "urn:oasis:names:tc:opendocument:xmlns:"
inline constexpr std::string_view kOfficeNs = E2X_ODF_NS "office:1.0";
inline constexpr std::string_view kTableNs = E2X_ODF_NS "table:1.0";
inline constexpr std::string_view kTextNs = E2X_ODF_NS "text:1.0";
inline constexpr std::string_view kDrawingNs = E2X_ODF_NS "drawing:1.0";
inline constexpr std::string_view kStyleNs = E2X_ODF_NS "style:1.0";
inline constexpr std::string_view kNumberNs = E2X_ODF_NS "datastyle:1.0";
#undef E2X_ODF_NS
inline constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

}  // namespace importer::odf
