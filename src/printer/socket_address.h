#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvadel::printer {

inline constexpr std::string_view kSocketScheme = "socket://";
inline constexpr std::uint16_t kAppSocketPort = 9100;

// Where a socket:// target sends its bytes. An IPv6 host is held without its brackets.
struct SocketAddress {
  std::string host;
  std::uint16_t port = kAppSocketPort;
};

// A socket:// target read: the address, or what is wrong with the text ("the port is
// missing"); `problem` is empty when the address is good.
struct SocketTarget {
  SocketAddress address;
  std::string problem;
};

// Reads "socket://HOST[:PORT][/]" (printer/host_port.h), the port 9100 when left out. Nothing
// else may follow.
SocketTarget parse_socket_target(std::string_view target);

}  // namespace quorvadel::printer
