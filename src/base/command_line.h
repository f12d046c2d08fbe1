#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/concat.h"

namespace quorvadel {

// One option of a program's command line, a row of its constant table.
template <typename Id>
struct OptionRow {
  std::string_view name;  // the long name, after "--"
  char letter;            // the short name, after '-'; '\0': none
  Id id;
  bool takes_value;
};

enum class ArgumentKind : std::uint8_t { option, operand, misuse };

// One argument as read: an option of the table (with its value), an operand, or a misuse with
// the words GNU getopt_long uses for it ("unrecognized option '--x'").
template <typename Id>
struct Argument {
  ArgumentKind kind = ArgumentKind::operand;
  Id id{};                // an option's
  std::string_view text;  // an option's value; an operand
  std::string misuse;
};

// Reads the arguments after the program name as getopt_long does, without its global state or
// its printing: "--name value" and "--name=value", unique prefixes of long names (an ambiguous
// one is a misuse naming the candidates), grouped letters ("-hV"), "-o FILE" and "-oFILE", a
// value taken as it stands even when it starts with '-', "--" making the rest operands, "-" an
// operand. The arguments keep their order; what they mean together is the program's.
template <typename Id>
class ArgumentReader {
 public:
  ArgumentReader(std::span<const OptionRow<Id>> table, std::span<const char* const> args)
      : table_(table), args_(args) {}

  std::vector<Argument<Id>> read() {
    std::vector<Argument<Id>> read;
    while (next_ < args_.size()) take(args_[next_++], read);
    return read;
  }

 private:
  void take(std::string_view arg, std::vector<Argument<Id>>& read) {
    if (arg == "--") {
      while (next_ < args_.size()) read.push_back(operand(args_[next_++]));
    } else if (arg.starts_with("--")) {
      read.push_back(take_long(arg.substr(2)));
    } else if (arg.starts_with('-') && arg.size() > 1) {
      take_letters(arg.substr(1), read);
    } else {
      read.push_back(operand(arg));
    }
  }

  Argument<Id> take_long(std::string_view body) {
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const std::vector<const OptionRow<Id>*> found = rows_named(name);
    if (found.empty()) return misuse(concat({"unrecognized option '--", name, "'"}));
    if (found.size() > 1) return ambiguous(name, found);
    const OptionRow<Id>& row = *found.front();
    if (!row.takes_value) {
      if (equals == std::string_view::npos) return option(row, {});
      return misuse(concat({"option '--", row.name, "' doesn't allow an argument"}));
    }
    if (equals != std::string_view::npos) return option(row, body.substr(equals + 1));
    if (next_ == args_.size()) {
      return misuse(concat({"option '--", row.name, "' requires an argument"}));
    }
    return option(row, args_[next_++]);
  }

  // A letter that takes a value takes the rest of the group, or else the next argument.
  void take_letters(std::string_view group, std::vector<Argument<Id>>& read) {
    for (std::size_t at = 0; at < group.size(); ++at) {
      const std::string_view letter = group.substr(at, 1);
      const OptionRow<Id>* row = row_lettered(group[at]);
      if (!row) return read.push_back(misuse(concat({"invalid option -- '", letter, "'"})));
      if (!row->takes_value) {
        read.push_back(option(*row, {}));
      } else if (at + 1 < group.size()) {
        return read.push_back(option(*row, group.substr(at + 1)));
      } else if (next_ < args_.size()) {
        return read.push_back(option(*row, args_[next_++]));
      } else {
        return read.push_back(misuse(concat({"option requires an argument -- '", letter, "'"})));
      }
    }
  }

  // The row of that exact name, or else every row the name is a prefix of.
  std::vector<const OptionRow<Id>*> rows_named(std::string_view name) const {
    std::vector<const OptionRow<Id>*> found;
    for (const OptionRow<Id>& row : table_) {
      if (row.name == name) return {&row};
      if (!name.empty() && row.name.starts_with(name)) found.push_back(&row);
    }
    return found;
  }

  // An argument holds no '\0', so no letter finds a row without one.
  const OptionRow<Id>* row_lettered(char letter) const {
    for (const OptionRow<Id>& row : table_) {
      if (row.letter == letter) return &row;
    }
    return nullptr;
  }

  static Argument<Id> option(const OptionRow<Id>& row, std::string_view value) {
    return {ArgumentKind::option, row.id, value, {}};
  }
  static Argument<Id> operand(std::string_view text) {
    return {ArgumentKind::operand, Id{}, text, {}};
  }
  static Argument<Id> misuse(std::string words) {
    return {ArgumentKind::misuse, Id{}, {}, std::move(words)};
  }
  static Argument<Id> ambiguous(std::string_view name,
                                const std::vector<const OptionRow<Id>*>& found) {
    std::string words = concat({"option '--", name, "' is ambiguous; possibilities:"});
    for (const OptionRow<Id>* row : found) words += concat({" '--", row->name, "'"});
    return misuse(std::move(words));
  }

  std::span<const OptionRow<Id>> table_;
  std::span<const char* const> args_;
  std::size_t next_ = 0;
};

template <typename Id, std::size_t count>
std::vector<Argument<Id>> read_arguments(const std::array<OptionRow<Id>, count>& table,
                                         std::span<const char* const> args) {
  return ArgumentReader<Id>(table, args).read();
}

// What a program's command line asks for: the action, the options read, and `message`, written
// as it stands (the help and the version to stdout, a usage error's one line to stderr).
template <typename Action, typename Options>
struct CommandLineOf {
  Action action{};
  Options options;
  std::string message;
};

// What a program's arguments have said, taken one by one: the first of --help and --version
// counts, and the first problem is the one told.
template <typename Action>
class ArgumentsSaid {
 public:
  void show(Action action) {
    if (!shown_) shown_ = action;
  }
  void note(std::string_view problem) {
    if (problem_.empty()) problem_ = problem;
  }
  const std::optional<Action>& shown() const { return shown_; }
  const std::string& problem() const { return problem_; }

 private:
  std::optional<Action> shown_;
  std::string problem_;
};

// A usage error's one line: "PROGRAM: PROBLEM. Usage: USAGE".
inline std::string usage_error_line(std::string_view program, std::string_view problem,
                                    std::string_view usage) {
  return concat({program, ": ", problem, ". Usage: ", usage, "\n"});
}

}  // namespace quorvadel
