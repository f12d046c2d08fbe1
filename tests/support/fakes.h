#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/sheet_progress.h"
#include "console/console.h"
#include "printer/printer_port.h"

namespace quorvadel::test {

// A printer port that records every byte it takes and answers a scripted status: `status`
// for the byte at index `fail_at` (counted from 0 over every byte offered), 0 otherwise. Its
// failures say "scripted failure", or carry `error_number`.
class ScriptedPort : public printer::PrinterPort {
 public:
  bool present = true;
  std::optional<std::size_t> fail_at;
  std::uint8_t status = 0;
  int error_number = 0;
  std::string received;  // the bytes taken, in order
  std::size_t offered = 0;
  bool closed = false;
  bool gone = false;                // the target vanished at the scripted failure
  printer::Delivery finish_answer;  // what finish() answers
  bool finished = false;

  printer::Delivery open() override {
    return present ? printer::delivered() : printer::no_port("scripted failure");
  }
  printer::Delivery deliver(std::uint8_t byte) override {
    const bool scripted = fail_at && offered == *fail_at;
    ++offered;
    if (scripted && (status & (printer::kStatusTimeout | printer::kStatusIoError))) {
      return scripted_answer();
    }
    received.push_back(static_cast<char>(byte));
    return scripted ? scripted_answer() : printer::delivered();
  }
  void close() override { closed = true; }
  printer::Delivery finish() override {
    finished = true;
    return finish_answer;
  }

 private:
  printer::Delivery scripted_answer() const {
    return {status, error_number, error_number != 0 ? "" : "scripted failure", gone};
  }
};

}  // namespace quorvadel::test

namespace quorvadel::printer {

// A port's answer as a test shows it: "{status 0x08, errno 32, 'detail', vanished}".
inline void PrintTo(const Delivery& answer, std::ostream* out) {
  *out << "{status 0x" << std::hex << int{answer.status} << std::dec << ", errno "
       << answer.error_number << ", '" << answer.detail << "'"
       << (answer.vanished ? ", vanished" : "") << "}";
}

}  // namespace quorvadel::printer

namespace quorvadel::test {

// Keys typed in advance; a break (nullopt) where the script holds kBreak. When the script runs
// out the keyboard input ends.
class ScriptedKeys : public console::KeySource {
 public:
  static constexpr int kBreak = -1;

  explicit ScriptedKeys(std::string_view keys = {}) { type(keys); }
  void type(std::string_view keys) {
    for (const char c : keys) script.push_back(static_cast<std::uint8_t>(c));
  }
  std::optional<std::uint8_t> wait_key() override {
    if (script.empty()) throw console::InputClosed();
    const int next = script.front();
    script.pop_front();
    ++waits;
    if (next == kBreak) return std::nullopt;
    return static_cast<std::uint8_t>(next);
  }

  std::deque<int> script;
  int waits = 0;
};

// A progress sink that keeps what the sample sheet told it.
class RecordedProgress : public app::SheetProgress {
 public:
  void step(unsigned done, unsigned total) override {
    steps.push_back(done);
    last_total = total;
  }
  void done() override { ++ends; }

  std::vector<unsigned> steps;  // `done` of each step, in order
  unsigned last_total = 0;
  int ends = 0;
};

// The bytes of a string literal that may hold NULs and high bytes.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace quorvadel::test
