#include "printer/socket_address.h"

#include <charconv>

#include "base/concat.h"

namespace quorvadel::printer {

namespace {

constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
constexpr std::string_view kIpv6Characters = "0123456789abcdefABCDEF:.";

bool made_of(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

SocketTarget problem(std::string problem) { return {{}, std::move(problem)}; }

// The text after the host: empty, "/", ":PORT" or ":PORT/".
SocketTarget with_port(std::string host, std::string_view rest) {
  const auto slash = rest.find('/');
  if (slash != std::string_view::npos) {
    if (slash + 1 != rest.size()) return problem("nothing may follow the '/' after the address");
    rest.remove_suffix(1);
  }
  if (rest.empty()) return {{std::move(host), kAppSocketPort}, {}};
  if (!rest.starts_with(':')) {
    return problem(concat({"'", rest, "' after the host is not ':PORT'"}));
  }
  const std::string_view digits = rest.substr(1);
  if (digits.empty()) return problem("the port is missing after ':'");
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
    return problem(concat({"the port '", digits, "' is not a number from 1 to 65535"}));
  }
  return {{std::move(host), static_cast<std::uint16_t>(port)}, {}};
}

SocketTarget bracketed(std::string_view address) {
  const auto close = address.find(']');
  if (close == std::string_view::npos) return problem("the '[' of the IPv6 address is not closed");
  const std::string_view host = address.substr(1, close - 1);
  if (host.empty() || host.find(':') == std::string_view::npos || !made_of(host, kIpv6Characters)) {
    return problem(concat({"'[", host, "]' is not an IPv6 address"}));
  }
  return with_port(std::string(host), address.substr(close + 1));
}

}  // namespace

SocketTarget parse_socket_target(std::string_view target) {
  if (!target.starts_with(kSocketScheme))
    return problem("the target does not start with socket://");
  const std::string_view address = target.substr(kSocketScheme.size());
  if (address.find('?') != std::string_view::npos)
    return problem("options after '?' are not taken");
  if (address.starts_with('[')) return bracketed(address);
  const auto end = address.find_first_of(":/");
  if (end != std::string_view::npos && address[end] == ':' &&
      address.find(':', end + 1) != std::string_view::npos) {
    return problem("an IPv6 address needs brackets: socket://[ADDRESS]:PORT");
  }
  const std::string_view host = address.substr(0, end);
  if (host.empty()) return problem("the host is missing");
  if (!made_of(host, kNameCharacters)) {
    return problem(concat({"'", host, "' is not a host name or address"}));
  }
  return with_port(std::string(host), end == std::string_view::npos ? "" : address.substr(end));
}

}  // namespace quorvadel::printer
