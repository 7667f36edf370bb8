#include "lines/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varrowby {
namespace {

Slots slots_of(const std::vector<std::string>& choices) {
  Slots slots;
  for (std::size_t i = 0; i < choices.size(); ++i) slots[i] = choices[i];
  return slots;
}

TEST(composer, offers_the_eighteen_choices_in_order) {
  const std::vector<std::string_view> expected = {
      "CAID",    "SrvID",   "provider", "name",    "type",    "description",
      ":",       "|",       "@",        "symbol1", "symbol2", "symbol3",
      "symbol4", "symbol5", "symbol6",  "symbol7", "symbol8", ""};
  EXPECT_EQ(std::vector<std::string_view>(format_fields.begin(), format_fields.end()), expected);
}

TEST(composer, worked_lines) {
  const ChannelRecord alpha{"FF", "Alpha One", "", "13.0°E", "13.0°E"};
  const SymbolTexts symbols = {"S1", "", "", "", "", "", "", "S8"};
  struct Case {
    const char* name;
    std::string caid;
    std::vector<std::string> slots;
    std::string line;
  };
  const Case cases[] = {
      {"default layout",
       "0B00",
       {"CAID", ":", "SrvID", "|", "provider", "|", "name", "|", "type", "|", "description"},
       "0B00:FF||Alpha One|13.0°E|13.0°E"},
      {"reordered layout",
       "0B00",
       {"SrvID", ":", "CAID", "@", "provider", "|", "name", "|", "type", "|", "description"},
       "FF:0B00@|Alpha One|13.0°E|13.0°E"},
      {"every slot empty", "0B00", {}, ""},
      {"empty slots leave no gap", "0B00", {"name", "", "", "SrvID"}, "Alpha OneFF"},
      {"symbols and an empty symbol",
       "0B00",
       {"symbol1", "symbol2", "symbol8", "symbol1"},
       "S1S8S1"},
      {"the CAID text is used verbatim", "0b0000xyz", {"CAID", "@", "CAID"}, "0b0000xyz@0b0000xyz"},
      {"an empty CAID contributes nothing", "", {"CAID", ":", "SrvID"}, ":FF"},
      {"all sixteen slots count", "C", std::vector<std::string>(16, "CAID"), std::string(16, 'C')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose_line(alpha, c.caid, symbols, slots_of(c.slots)), c.line);
  }
}

TEST(composer, append_line_adds_to_what_is_there) {
  const ChannelRecord r{"1", "N", "", "", ""};
  std::string out = "x";
  append_line(out, r, "0B00", {}, slots_of({"SrvID", "@", "name"}));
  EXPECT_EQ(out, "x1@N");
}

}  // namespace
}  // namespace varrowby
