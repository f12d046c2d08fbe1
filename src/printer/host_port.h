#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvadel::printer {

// A server's address as a target names it. An IPv6 host is held without its brackets.
struct HostPort {
  std::string host;
  std::optional<std::uint16_t> port;  // none: the target's default
};

// What "HOST[:PORT]" reads as: the address, or what is wrong with the text ("the port is
// missing after ':'"); `problem` is empty when the address is good.
struct HostPortRead {
  HostPort address;
  std::string problem;
};

// Reads "HOST[:PORT]" for every target that names a server: HOST a name, an IPv4 address or
// "[IPv6]"; PORT decimal, 1 to 65535. Nothing else may follow.
HostPortRead parse_host_port(std::string_view text);

// The address as the user writes it: "host:631", "[::1]:631".
std::string host_port_text(std::string_view host, int port);

}  // namespace quorvadel::printer
