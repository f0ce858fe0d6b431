#pragma once

#include <array>
#include <string_view>

namespace conversion {

// The XML element name of each record-table column, by column index.
inline constexpr std::array<std::string_view, 15> kFieldTags = {
    "name",         "identity_type", "id_card", "sex",         "birthday",
    "nation",       "polity",        "culture", "grad_school", "domicile",
    "message_addr", "phone",         "mobile",  "post",        "email"};

}  // namespace conversion
