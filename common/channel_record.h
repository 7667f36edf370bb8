// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace varrowby {

// One channel of a page: five UTF-8 texts, always all present.
struct ChannelRecord {
  std::string SrvID;
  std::string name;
  std::string provider;
  std::string type;
  std::string description;

  // Returns the field called `field_name` ("SrvID", "name", "provider", "type" or
  // "description"), or nullptr for any other name.
  const std::string* field(std::string_view field_name) const;

  bool operator==(const ChannelRecord&) const = default;
};

// The fields of a record by name: the only table of them.
inline constexpr std::array<std::pair<std::string_view, std::string ChannelRecord::*>, 5>
    kRecordFields = {{{"SrvID", &ChannelRecord::SrvID},
                      {"name", &ChannelRecord::name},
                      {"provider", &ChannelRecord::provider},
                      {"type", &ChannelRecord::type},
                      {"description", &ChannelRecord::description}}};

// Returns the position of the member `field` in kRecordFields.
constexpr std::size_t field_index(std::string ChannelRecord::*field) {
  std::size_t index = 0;
  while (index < kRecordFields.size() && kRecordFields[index].second != field) ++index;
  return index;
}

// A byte count for each field of kRecordFields, in its order.
using FieldBytes = std::array<std::uint64_t, kRecordFields.size()>;

// Returns the member called `field_name`, as ChannelRecord::field finds it, or nullptr.
constexpr std::string ChannelRecord::*record_field(std::string_view field_name) {
  for (const auto& [name, member] : kRecordFields) {
    if (name == field_name) return member;
  }
  return nullptr;
}

}  // namespace varrowby
