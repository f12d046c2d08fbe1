#include "printer/socket_address.h"

#include <utility>

#include "printer/host_port.h"

namespace quorvadel::printer {

SocketTarget parse_socket_target(std::string_view target) {
  if (!target.starts_with(kSocketScheme)) return {{}, "the target does not start with socket://"};
  std::string_view address = target.substr(kSocketScheme.size());
  if (address.find('?') != std::string_view::npos) return {{}, "options after '?' are not taken"};
  if (const auto slash = address.find('/'); slash != std::string_view::npos) {
    if (slash + 1 != address.size()) return {{}, "nothing may follow the '/' after the address"};
    address.remove_suffix(1);
  }
  HostPortRead read = parse_host_port(address);
  if (!read.problem.empty()) return {{}, std::move(read.problem)};
  return {{std::move(read.address.host), read.address.port.value_or(kAppSocketPort)}, {}};
}

}  // namespace quorvadel::printer
