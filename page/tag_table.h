#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varrowby {

// Tag ids that the tree builder and the channel reader ask for; every other name gets the
// next id when it is first seen.
enum Tag : std::uint32_t {
  kTagTable,
  kTagTr,
  kTagTd,
  kTagTitle,
  kTagScript,
  kTagStyle,
  kTagTemplate,
  kTagRt,
  kTagRp,
  kKnownTagCount,
};

// What the tree builder needs to know about a tag.
enum TagFlag : std::uint8_t {
  kVoid = 1,      // closes at once
  kExcluded = 2,  // text inside does not count as cell text
  kRawText = 4,   // content is raw text up to the end tag
  kTitle = 8,     // white space between its children is a child of its own
};

// The tag names of one page and their ids. Names are kept in lower case, in the table's own
// buffer, so ids and names stay valid whatever happens to the page.
class TagTable {
 public:
  static constexpr std::uint32_t kNoTag = 0xFFFFFFFF;  // a name never seen

  // Makes a table holding the known tags (ids as in Tag) and the void elements.
  TagTable();

  // Returns the id of the tag called `name` (ASCII letters in any case). An unseen name
  // gets a new id when `add` is true and kNoTag otherwise.
  std::uint32_t id_of(std::string_view name, bool add);

  // Returns the lower-case name of the tag `id`.
  std::string_view name(std::uint32_t id) const {
    return std::string_view(names_).substr(name_at_[id].offset, name_at_[id].length);
  }
  // Returns the TagFlag bits of the tag `id`.
  std::uint8_t flags(std::uint32_t id) const { return flags_[id]; }
  std::size_t size() const { return name_at_.size(); }

 private:
  struct NameAt {
    std::uint32_t offset, length;  // in names_
  };
  std::uint32_t find_lower(std::string_view lower_name, bool add);
  void grow_buckets();

  std::string names_;                   // every name, lower case, one after the other
  std::vector<NameAt> name_at_;         // by tag id
  std::vector<std::uint8_t> flags_;     // TagFlag bits by tag id
  std::vector<std::uint32_t> buckets_;  // open addressing: tag id + 1, or 0 when empty
  std::string lower_;                   // a long name in lower case, for the lookup
  // Short names (up to 7 bytes) packed with their length into one word, direct-mapped to
  // their ids: the common tags are found without hashing or comparing bytes.
  std::array<std::pair<std::uint64_t, std::uint32_t>, 64> recent_{};  // key 0: empty
};

}  // namespace varrowby
