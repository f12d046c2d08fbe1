#include "support/key_model.h"

#include <algorithm>
#include <array>
#include <span>

#include "app/sample_sheet.h"

namespace quorvadel::test {

namespace {

constexpr char kEsc = 27;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr int kLineWidth = 80;

// Command sequences in a short notation of their own: commands separated by spaces, each one
// channel write. "SI" is the byte 15; any other command is ESC, its command character and, when
// a digit follows, that digit as a parameter byte ("x1" is 27, 120, 1).
struct Menu {
  std::string_view name;
  int prompt_row;
  std::span<const std::string_view> options;  // option "A" first
};

constexpr std::string_view kCondensed[] = {"SI", "SI x1", "SI G", "SI 4", "SI 4 x1"};
constexpr std::string_view kElite[] = {"M",    "o",       "M G",    "M E",      "M E x1",
                                       "M W1", "M W1 x1", "M W1 4", "M W1 4 x1"};
constexpr std::string_view kEmphasized[] = {"E",    "E x1",    "E M",    "E M x1",
                                            "E W1", "E W1 x1", "E W1 4", "E W1 4 x1",
                                            "E 4",  "E 4 x1",  "P",      "P x1"};
constexpr std::string_view kEnlarged[] = {"W1",      "W1 x1", "W1 M",    "W1 M x1", "W1 E",
                                          "W1 E x1", "W1 4",  "W1 4 x1", "W1 P",    "W1 P x1"};
constexpr std::string_view kItalic[] = {"4",      "4 x1", "4 M",     "4 M x1", "4 E",
                                        "4 E x1", "4 W1", "4 W1 x1", "4 P",    "4 P x1"};
constexpr std::string_view kNlq[] = {"x1",    "SI x1",   "o",    "E x1",
                                     "W1 x1", "W1 4 x1", "4 x1", "x1 P"};
constexpr std::string_view kPica[] = {"P",       "P x1",   "P",         "P x1", "W1 P",
                                      "W1 P x1", "P W1 4", "P W1 4 x1", "4 P",  "4 P x1"};

constexpr std::array<Menu, 7> kMenus{{
    {"Condensed", 17, kCondensed},
    {"Elite", 21, kElite},
    {"Emphasized", 24, kEmphasized},
    {"Enlarged", 22, kEnlarged},
    {"Italic", 22, kItalic},
    {"NLQ", 20, kNlq},
    {"Pica", 22, kPica},
}};

constexpr std::string_view kReset = "@";
constexpr int kMainMenuPromptRow = 21;

// The menu letter a key stands for, either case; 0 for anything else.
char letter_of(std::uint8_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
  if (key >= 'A' && key <= 'Z') return static_cast<char>(key);
  return 0;
}

std::string command_bytes(std::string_view token) {
  if (token == "SI") return "\x0f";
  std::string bytes{kEsc, token[0]};
  if (token.size() > 1) bytes.push_back(static_cast<char>(token[1] - '0'));
  return bytes;
}

}  // namespace

KeyModel::KeyModel() { restart(); }

bool KeyModel::read(std::uint8_t key) {
  if (break_pending_) {
    break_pending_ = false;
    act(3);
    return false;
  }
  act(key);
  return true;
}

void KeyModel::type(std::string_view keys) {
  for (const char c : keys) {
    while (place_ != Place::ended && !read(static_cast<std::uint8_t>(c))) {
    }
  }
}

std::string KeyModel::row8() const {
  if (place_ == Place::main_menu) return std::string(26, ' ') + "(A)  Condensed Writing Menu";
  return std::string(27, ' ') + "(A)  " + std::string(kMenus[style_menu_].name) + " Writing";
}

int KeyModel::prompt_row() const {
  return place_ == Place::main_menu ? kMainMenuPromptRow : kMenus[style_menu_].prompt_row;
}

void KeyModel::act(std::uint8_t key) {
  switch (place_) {
    case Place::main_menu:
      return at_main_menu(key);
    case Place::style_menu:
      return at_style_menu(key);
    case Place::exit_screen:
      place_ = Place::ended;  // any key ends it
      return;
    case Place::ended:
      return;
  }
}

void KeyModel::at_main_menu(std::uint8_t key) {
  const char letter = letter_of(key);
  if (letter >= 'A' && letter <= 'G') {
    place_ = Place::style_menu;
    style_menu_ = letter - 'A';
  } else if (letter == 'H') {
    print_sheet();
    restart();
  } else if (letter == 'I') {
    restart();
  } else if (letter == 'X') {
    place_ = Place::exit_screen;
  }
}

void KeyModel::at_style_menu(std::uint8_t key) {
  const char letter = letter_of(key);
  const auto options = kMenus[style_menu_].options;
  if (letter == 'X') {
    place_ = Place::main_menu;
  } else if (letter != 0 && static_cast<std::size_t>(letter - 'A') < options.size()) {
    send(options[static_cast<std::size_t>(letter - 'A')]);
    place_ = Place::main_menu;
  }
}

void KeyModel::restart() {
  send(kReset);
  place_ = Place::main_menu;
}

// The sheet's steps are taken from the program's own script, which its unit tests check
// step by step against the documents; what this model adds is the channel's line rules, which
// decide where the sheet's first line breaks.
void KeyModel::print_sheet() {
  using Kind = app::SheetStep::Kind;
  for (const app::SheetStep& step : app::kSampleSheet) {
    switch (step.kind) {
      case Kind::send_command:
        write(step.command->bytes());
        break;
      case Kind::text_line:
        write(step.text);
        end_line();
        break;
      case Kind::blank_line:
        end_line();
        break;
    }
  }
}

void KeyModel::send(std::string_view sequence) {
  while (!sequence.empty()) {
    const std::size_t end = std::min(sequence.find(' '), sequence.size());
    write(command_bytes(sequence.substr(0, end)));
    sequence.remove_prefix(std::min(end + 1, sequence.size()));
  }
}

void KeyModel::write(std::string_view item) {
  if (column_ != 0 && static_cast<int>(item.size()) > kLineWidth - column_) put(kCarriageReturn);
  for (const char c : item) put(static_cast<std::uint8_t>(c));
}

void KeyModel::end_line() { put(kCarriageReturn); }

void KeyModel::put(std::uint8_t byte) {
  printed_.push_back(static_cast<char>(byte));
  if (byte == kCarriageReturn) {
    printed_.push_back(static_cast<char>(kLineFeed));
    column_ = 0;
  } else if (byte >= ' ' && ++column_ == kLineWidth) {
    put(kCarriageReturn);
  }
}

}  // namespace quorvadel::test
