#pragma once

#include <string>

#include "console/screen.h"

namespace quorvadel::test {

// Row `row` of the model as its bytes, trailing blanks cut.
inline std::string row_text(const console::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    text.push_back(static_cast<char>(screen.at(row, column).glyph));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The attribute of every cell of a row, one char each ('0' + attribute for 0-9, 'a'.. after).
inline std::string row_attributes(const console::Screen& screen, int row) {
  std::string attributes;
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    const int a = screen.at(row, column).attribute;
    attributes.push_back(static_cast<char>(a < 10 ? '0' + a : 'a' + a - 10));
  }
  return attributes;
}

}  // namespace quorvadel::test
