#include "posix/cups_port.h"

#include <gtest/gtest.h>

#include "posix/cups_library.h"

namespace quorvadel::posix {
namespace {

TEST(CupsTargetTest, QueueNamesWithAndWithoutTheirServer) {
  const std::pair<std::string_view, std::optional<CupsQueue>> cases[] = {
      {"Lab", CupsQueue{"Lab", "", 0}},
      {"Lab@printserver", CupsQueue{"Lab", "printserver", 0}},
      {"Lab@printserver:8631", CupsQueue{"Lab", "printserver", 8631}},
      {"Lab@127.0.0.1:631", CupsQueue{"Lab", "127.0.0.1", 631}},
      {"Lab@[::1]", CupsQueue{"Lab", "::1", 0}},
      {"Lab@[fe80::1]:65535", CupsQueue{"Lab", "fe80::1", 65535}},
      {"", std::nullopt},
      {"@host", std::nullopt},
      {"Lab@", std::nullopt},
      {"Lab@host:", std::nullopt},
      {"Lab@host:0", std::nullopt},
      {"Lab@host:65536", std::nullopt},
      {"Lab@host:63x", std::nullopt},
      {"Lab@[::1", std::nullopt},
      {"Lab@[::1]x", std::nullopt},
      {"Lab@::1", std::nullopt},  // an IPv6 address needs brackets
      {"Lab@print server", std::nullopt},
      {"a/b", std::nullopt},
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target);
    const CupsQueueRead read = parse_cups_queue(target);
    EXPECT_EQ(read.problem.empty() ? std::optional(read.queue) : std::nullopt, expected);
    EXPECT_EQ(read.problem.empty(), expected.has_value()) << read.problem;
  }
  EXPECT_TRUE(is_cups_target("cups:Lab"));
  EXPECT_TRUE(is_cups_target("ipp://host/printers/Lab"));
  EXPECT_TRUE(is_cups_target("ipps://host:443/ipp/print"));
  EXPECT_FALSE(is_cups_target("socket://host"));
  EXPECT_FALSE(is_cups_target("cups.prn"));
}

TEST(CupsLibraryTest, AMissingLibraryIsNamedInTheReason) {
  std::string why;
  EXPECT_EQ(CupsLibrary::load(why, "libquorvadel-no-such-cups.so.2"), nullptr);
  EXPECT_NE(why.find("libquorvadel-no-such-cups.so.2"), std::string::npos) << why;
}

}  // namespace
}  // namespace quorvadel::posix
