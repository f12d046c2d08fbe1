#include "posix/cups_connection.h"

#include <gtest/gtest.h>

namespace quorvadel::posix {
namespace {

// How the messages name a server: an IPv6 address in brackets, a local socket as its path.
TEST(ServerNameTest, HostAndPortAsAUserWouldWriteThem) {
  EXPECT_EQ(server_name("printserver", 631), "printserver:631");
  EXPECT_EQ(server_name("127.0.0.1", 8631), "127.0.0.1:8631");
  EXPECT_EQ(server_name("::1", 631), "[::1]:631");
  EXPECT_EQ(server_name("[::1]", 8631), "[::1]:8631");
  EXPECT_EQ(server_name("/run/cups/cups.sock", 631), "/run/cups/cups.sock");
}

}  // namespace
}  // namespace quorvadel::posix
