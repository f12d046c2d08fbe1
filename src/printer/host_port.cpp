#include "printer/host_port.h"

#include <charconv>

#include "base/concat.h"

namespace quorvadel::printer {

namespace {

constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
constexpr std::string_view kIpv6Characters = "0123456789abcdefABCDEF:.";
constexpr unsigned kHighestPort = 65535;

bool made_of(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

HostPortRead problem(std::string problem) { return {{}, std::move(problem)}; }

// The text after the host: empty or ":PORT".
HostPortRead with_port(std::string_view host, std::string_view rest) {
  if (rest.empty()) return {{std::string(host), std::nullopt}, {}};
  if (!rest.starts_with(':')) {
    return problem(concat({"'", rest, "' after the host is not ':PORT'"}));
  }
  const std::string_view digits = rest.substr(1);
  if (digits.empty()) return problem("the port is missing after ':'");
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
      port > kHighestPort) {
    return problem(concat({"the port '", digits, "' is not a number from 1 to 65535"}));
  }
  return {{std::string(host), static_cast<std::uint16_t>(port)}, {}};
}

HostPortRead bracketed(std::string_view address) {
  const auto close = address.find(']');
  if (close == std::string_view::npos) return problem("the '[' of the IPv6 address is not closed");
  const std::string_view host = address.substr(1, close - 1);
  if (host.empty() || host.find(':') == std::string_view::npos || !made_of(host, kIpv6Characters)) {
    return problem(concat({"'[", host, "]' is not an IPv6 address"}));
  }
  return with_port(host, address.substr(close + 1));
}

}  // namespace

HostPortRead parse_host_port(std::string_view text) {
  if (text.starts_with('[')) return bracketed(text);
  const auto colon = text.find(':');
  if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
    return problem("an IPv6 address needs brackets: [ADDRESS]:PORT");
  }
  const std::string_view host = text.substr(0, colon);
  if (host.empty()) return problem("the host is missing");
  if (!made_of(host, kNameCharacters)) {
    return problem(concat({"'", host, "' is not a host name or address"}));
  }
  return with_port(host, colon == std::string_view::npos ? "" : text.substr(colon));
}

std::string host_port_text(std::string_view host, int port) {
  const bool ipv6 = host.find(':') != std::string_view::npos;
  return concat({ipv6 ? "[" : "", host, ipv6 ? "]:" : ":", std::to_string(port)});
}

}  // namespace quorvadel::printer
