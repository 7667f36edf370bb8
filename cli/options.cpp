// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "cli/wildcards.h"
#include "convert/pipeline.h"
#include "html/unicode.h"

namespace varrowby {
namespace {

// Returns true when `text` holds a control character (C0, DEL or C1 in UTF-8).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C1 controls are U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F. C2 A0, the no-break
    // space, therefore passes, and so does a lone C2 at the end, which is left to is_utf8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Returns true when `text` is valid UTF-8.
bool is_utf8(std::string_view text) {
  // drop_invalid_utf8 takes a writable buffer, so it works on a copy. The text is valid when the
  // returned length shows that nothing was dropped.
  std::string copy(text);
  return drop_invalid_utf8(copy.data(), copy.size()) == copy.size();
}

void take_caid(ConverterOptions& options, const std::string& value) {
  // Tabs and line breaks count as control characters here, so the value cannot break a line in
  // two.
  if (has_control_character(value)) throw UsageError("--caid has a control character");
  if (!is_utf8(value)) throw UsageError("--caid is not UTF-8");
  options.caid = value;
}

// Splits at the first '=' only: "3=a=b" stores "a=b" in symbols[2]. "3=" stores an empty text, and
// giving the same number again replaces the earlier text.
void take_symbol(ConverterOptions& options, const std::string& value) {
  const std::size_t eq = value.find('=');
  const std::string number = value.substr(0, eq);
  const std::size_t symbol = symbol_number(number);
  // Without '=' the whole value lands in `number`, so "3" alone would look like a good number; the
  // test of eq refuses it. Symbol 0 must be refused here because the index below is symbol - 1.
  if (eq == std::string::npos || symbol == 0) {
    throw UsageError("--symbol wants N=TEXT with N from 1 to 8, not '" + value + "'");
  }
  if (has_control_character(value)) {
    throw UsageError("--symbol " + number + " has a control character");
  }
  if (!is_utf8(value)) throw UsageError("--symbol " + number + " is not UTF-8");
  options.symbols[symbol - 1] = value.substr(eq + 1);
}

// Tries the layout names first and then reads the value as a comma-separated list. The list is
// built in a local Slots and stored only once it is complete, so a refused one leaves the options
// unchanged.
void take_layout(ConverterOptions& options, const std::string& layout) {
  for (const NamedLayout& named : kNamedLayouts) {
    // An entry without a name is skipped, so an empty value cannot select it.
    if (!named.name.empty() && layout == named.name) {
      options.slots = slots_of(named);
      return;
    }
  }
  Slots slots;
  std::size_t slot = 0;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = layout.find(',', begin);
    // At the last item comma is npos, and the large count that results makes substr take the rest
    // of the text.
    const std::string item = layout.substr(begin, comma - begin);
    // Tested before the store, so slots is never indexed past its end. Exactly kSlotCount items
    // leave the loop at the break below; one more comma, even a trailing one, comes back here and
    // is refused.
    if (slot == kSlotCount) {
      throw UsageError("--layout has more than " + std::to_string(kSlotCount) + " slots");
    }
    if (!is_slot_choice(item)) throw UsageError("unknown slot choice '" + item + "' in --layout");
    slots[slot++] = item;
    if (comma == std::string::npos) break;
    // After a trailing comma begin equals the text's size, which find and substr both accept; the
    // next item is then empty.
    begin = comma + 1;
  }
  // A layout of empty slots would make one empty line per channel.
  if (slots == Slots{}) throw UsageError("--layout has no slot choice");
  options.slots = slots;
}

void take_output(ConverterOptions& options, const std::string& value) {
  if (value.empty()) throw UsageError("--output needs a file name");
  options.output = value;
}

void take_update(ConverterOptions& options, const std::string& value) {
  // A "-" is refused here although take_output accepts it, because a merge needs an existing name
  // to read and write, not a stream.
  if (value.empty() || value == "-") throw UsageError("--update needs a file name");
  options.update = value;
}

// Refuses what --update, --prune and --dry-run cannot be given with.
void check_update(const ConverterOptions& options) {
  // Runs after the whole command line is read, so the order in which the options were given does
  // not matter.
  if (!options.update) {
    if (options.prune) throw UsageError("--prune needs --update");
    if (options.dry_run) throw UsageError("--dry-run needs --update");
    return;
  }
  if (options.output) throw UsageError("--update and --output cannot be given together");
  // The message takes its two layouts by position, so the first two entries of kNamedLayouts must
  // stay the srvid and srvid2 forms, in that order.
  if (!srvid_format(options.slots)) {
    throw UsageError("--update takes the srvid layout " + layout_text(kNamedLayouts[0]) +
                     " or the srvid2 layout " + layout_text(kNamedLayouts[1]) + ", not this one");
  }
}

// One option of the command line, defined only in kOptions.
// The parser, --help and tools/check.sh (against the manual and READMEs) read that table.
struct Option {
  std::string_view name;        // "--caid"
  std::string_view short_name;  // "-q", or ""
  std::string_view argument;    // the value's name in the help ("TEXT"), "" for a switch
  bool repeats;                 // may be given more than once, each adding
  std::string_view help;        // lines of help, "\n" between them; see filled()
  // Stores the value in the options or throws UsageError. A switch gets an empty string, which its
  // lambda ignores; the lambdas capture nothing, so they convert to this plain pointer.
  void (*take)(ConverterOptions& options, const std::string& value);
};

// clang-format off
constexpr std::array kOptions = {
    Option{"--caid", "", "TEXT", false, "the text of the CAID slot choice (default 0B00)",
           take_caid},
    Option{"--symbol", "", "N=TEXT", true, "the text of slot choice symbolN, N from 1 to 8",
           take_symbol},
    Option{"--layout", "", "SLOTS", false,
           "up to 16 comma-separated slot choices; an empty item is an\n"
           "empty slot; or the name of a layout:{layouts}\n"
           "choices: {choices}",
           take_layout},
    Option{"--output", "", "FILE", false,
           "write the lines to FILE instead of standard output (- is\n"
           "standard output)",
           take_output},
    Option{"--update", "", "FILE", false,
           "merge the lines into the oscam.srvid or oscam.srvid2 FILE\n"
           "instead of writing them out; the layout must be the srvid or\n"
           "the srvid2 form",
           take_update},
    Option{"--prune", "", "", false,
           "with --update: remove FILE's lines of the pages' CAIDs whose\n"
           "SID no page holds, and the lines Oscam never reads",
           [](ConverterOptions& options, const std::string&) { options.prune = true; }},
    Option{"--dry-run", "", "", false,
           "with --update: show the changes it would make, write nothing",
           [](ConverterOptions& options, const std::string&) { options.dry_run = true; }},
    Option{"--quiet", "-q", "", false,
           "say nothing of pages without channel rows or of lines that\n"
           "Oscam would misread",
           [](ConverterOptions& options, const std::string&) { options.quiet = true; }},
    Option{"--no-output-limit", "", "", false,
           "make the lines of a page whose lines pass {limit_lines} or {limit_gib} GiB,\n"
           "which are refused without it",
           [](ConverterOptions& options, const std::string&) { options.output_limit = false; }},
    Option{"--help", "-h", "", false, "show this help and exit",
           [](ConverterOptions& options, const std::string&) { options.help = true; }},
    Option{"--version", "", "", false, "show the version and exit",
           [](ConverterOptions& options, const std::string&) { options.version = true; }},
};
// clang-format on

// Returns the help's words for the named layouts, each name over its slots.
std::string layouts_help() {
  std::string text;
  for (const NamedLayout& layout : kNamedLayouts) {
    if (layout.name.empty()) continue;
    text += '\n';
    text += layout.name;
    // Compares addresses, not contents, so the loop variable must stay a reference: a copy would
    // never be marked as the default.
    text += &layout == &kDefaultLayout ? ", the default:\n  " : ":\n  ";
    text += layout_text(layout);
  }
  return text;
}

// Returns the slot choices as the help lists them, the empty one left out, nine to a line.
std::string choices_help() {
  std::string text;
  std::size_t on_line = 0;
  for (const std::string_view choice : format_fields) {
    if (choice.empty()) continue;
    // The line break takes the place of the space before the tenth choice, so no line ends in a
    // space.
    if (on_line == 9) {
      text += '\n';
      on_line = 0;
    } else if (!text.empty()) {
      text += ' ';
    }
    text += choice;
    ++on_line;
  }
  return text;
}

// Returns `text` with every `{name}` of `values` replaced.
std::string filled(std::string text,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, value] : values) {
    // Each name is replaced at its first occurrence, so a help text can use a placeholder once. A
    // name that the text lacks is passed over.
    if (const std::size_t at = text.find(name); at != std::string::npos) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// Names must match in full, so neither abbreviations nor joined short options are found. The
// pointer leads into the constant table and stays valid; it is null when nothing matches.
const Option* find_option(std::string_view name) {
  for (const Option& option : kOptions) {
    if (name == option.name || (!option.short_name.empty() && name == option.short_name)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

std::string usage_text() {
  constexpr std::string_view kProgram = "varrowby-cli";
  constexpr std::size_t kWidth = 80, kHelpColumn = 20;
  // The synopsis, wrapped under the program's name.
  std::string text = "Usage: ";
  text += kProgram;
  std::size_t line_start = 0;
  const std::string indent(7, ' ');
  const auto add_word = [&](const std::string& word) {
    // The sum is the line's length with a space and the word added. A line of exactly 80
    // characters stays whole, and 81 starts a new one.
    if (text.size() - line_start + 1 + word.size() > kWidth) {
      text += '\n';
      // Set after the line break is added, so the break does not count towards the new line's
      // length.
      line_start = text.size();
      text += indent;
    }
    text += ' ';
    text += word;
  };
  for (const Option& option : kOptions) {
    if (option.name == "--help" || option.name == "--version") continue;
    std::string word = "[";
    word += option.name;
    if (!option.argument.empty()) {
      word += ' ';
      word += option.argument;
    }
    word += ']';
    if (option.repeats) word += "...";
    add_word(word);
  }
  add_word("PAGE...");
  text +=
      "\nTurns saved LyngSat channel pages into Oscam service-ID lines, one per channel.\n"
      "A PAGE of - is standard input.\n\n";
  for (const Option& option : kOptions) {
    std::string head = "  ";
    if (!option.short_name.empty()) {
      head += option.short_name;
      head += ", ";
    }
    head += option.name;
    if (!option.argument.empty()) {
      head += ' ';
      head += option.argument;
    }
    // The limits are read from kConverterLimit, so the help follows a change there. The shift by
    // 30 turns bytes into whole GiB and drops any fraction.
    const std::string help = filled(std::string(option.help),
                                    {{"{layouts}", layouts_help()},
                                     {"{choices}", choices_help()},
                                     {"{limit_lines}", std::to_string(kConverterLimit.lines)},
                                     {"{limit_gib}", std::to_string(kConverterLimit.bytes >> 30)}});
    // The help starts in its column, or on a line of its own below a long head.
    text += head;
    // At least one space must part head and help. "  --no-output-limit" has 19 characters and so
    // still fits with one space; a head of 20 would push its help to the next line.
    if (head.size() + 1 > kHelpColumn) {
      text += '\n';
      text.append(kHelpColumn, ' ');
    } else {
      text.append(kHelpColumn - head.size(), ' ');
    }
    for (const char c : help) {
      text += c;
      // Indents the later lines of a help text, including those that came in with the layouts and
      // choices.
      if (c == '\n') text.append(kHelpColumn, ' ');
    }
    text += '\n';
  }
  text +=
      "\nEvery page is checked before anything is written: when a page fails, the\n"
      "exit code is 1 and FILE is left as it was. Usage errors exit with 2.\n";
  return text;
}

// Reads the arguments from left to right and lets each option's take function store its value, so
// a later --caid or --layout replaces an earlier one. Checks that involve several options wait
// until the end.
ConverterOptions parse_arguments(const std::vector<std::string>& args) {
  ConverterOptions options;
  options.slots = default_slots();
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option, so it counts as a page, as does an empty argument.
    // After "--" everything is a page, even "-q".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (kExpandWildcards) {
        for (std::string& page : expand_wildcards(arg)) options.pages.push_back(std::move(page));
      } else {
        options.pages.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // "--name VALUE" or "--name=VALUE" for an option with a value.
    const std::size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    // Without '=' eq is npos and the name is the whole argument. Only arguments starting with "--"
    // are split, so "-q=1" is looked up as it stands and not found.
    const std::string name = arg.substr(0, eq);
    const Option* option = find_option(name);
    // A switch given a value, such as "--quiet=1", is refused as unknown too.
    if (!option || (option->argument.empty() && eq != std::string::npos)) {
      throw UsageError("unknown option '" + arg + "'");
    }
    std::string value;
    if (option->argument.empty()) {
      // A switch takes no value.
    } else if (eq != std::string::npos) {
      // Cuts at the first '=', so "--symbol=3=News" passes "3=News" on to take_symbol. "--caid="
      // passes an empty value.
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, which lets "--output -" work; it also
      // means that "--output --quiet" names a file "--quiet". Advancing i keeps the value from
      // being read again as a page.
      value = args[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    option->take(options, value);
  }
  // Returns before the checks below, so --help works without a page. Errors in single options have
  // already been thrown by then, even when --help came first.
  if (options.help || options.version) return options;
  if (options.pages.empty()) throw UsageError("no page given");
  check_update(options);
  return options;
}

}  // namespace varrowby
