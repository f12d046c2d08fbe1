#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/tmux_session.h"

namespace quorvadel::test {

// The program in tmux on a printer file, waiting at its main menu.
class AtMainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
    ASSERT_TRUE(session.wait_for_cursor(kMainMenuCursor));
  }

  TempDir dir;
  std::string printer = dir.file("printer.prn");
  TmuxSession session{dir, shell_quote(QUORVADEL_BINARY) + " --printer " + shell_quote(printer)};
};

}  // namespace quorvadel::test
