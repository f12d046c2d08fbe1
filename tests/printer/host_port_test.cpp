#include "printer/host_port.h"

#include <gtest/gtest.h>

namespace quorvadel::printer {
namespace {

// The one reading of a server's address, for socket:// and cups:QUEUE@HOST alike; the words
// of each problem are in the command line's tests.
TEST(HostPortTest, ReadsAHostAndAnOptionalPortIPv6InBrackets) {
  struct Case {
    std::string_view text;
    std::string host;  // empty: a problem
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"printserver", "printserver", std::nullopt},
      {"10.0.0.7:9101", "10.0.0.7", 9101},
      {"[::1]", "::1", std::nullopt},
      {"[fe80::1]:65535", "fe80::1", 65535},
      {"h:0", "", std::nullopt},
      {"h:65536", "", std::nullopt},
      {"h:", "", std::nullopt},
      {"::1", "", std::nullopt},
      {"[::1]:", "", std::nullopt},
      {"[h]", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HostPortRead read = parse_host_port(c.text);
    EXPECT_EQ(read.address.host, c.host);
    EXPECT_EQ(read.address.port, c.port);
    EXPECT_EQ(read.problem.empty(), !c.host.empty()) << read.problem;
  }
}

TEST(HostPortTest, IPv6IsWrittenInBrackets) {
  EXPECT_EQ(host_port_text("printserver", 631), "printserver:631");
  EXPECT_EQ(host_port_text("10.0.0.7", 9100), "10.0.0.7:9100");
  EXPECT_EQ(host_port_text("fe80::1", 9100), "[fe80::1]:9100");
  for (const std::string_view text : {"printserver:631", "[fe80::1]:9100"}) {
    const HostPortRead read = parse_host_port(text);
    EXPECT_EQ(host_port_text(read.address.host, read.address.port.value_or(0)), text);
  }
}

}  // namespace
}  // namespace quorvadel::printer
