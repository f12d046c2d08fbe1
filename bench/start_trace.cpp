#include "start_trace.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace quorvadel::bench {

namespace {

constexpr std::string_view kGroup = "qvbench";

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Clock::time_point from_trace_seconds(double seconds) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

template <typename T>
bool read_at(const std::vector<char>& file, std::size_t offset, T& value) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

std::optional<unsigned long> symbol_address(const std::vector<char>& file, const Elf64_Ehdr& header,
                                            const std::string& name) {
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols{};
    Elf64_Shdr strings{};
    if (!read_at(file, header.e_shoff + i * sizeof(Elf64_Shdr), symbols)) return std::nullopt;
    if (symbols.sh_type != SHT_SYMTAB) continue;
    if (!read_at(file, header.e_shoff + symbols.sh_link * sizeof(Elf64_Shdr), strings)) break;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      if (!read_at(file, symbols.sh_offset + at, symbol)) break;
      const std::size_t name_at = strings.sh_offset + symbol.st_name;
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || name_at >= file.size()) continue;
      if (std::strncmp(file.data() + name_at, name.c_str(), file.size() - name_at) == 0) {
        return symbol.st_value;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned long> function_offset(const std::string& binary, const std::string& name) {
  std::ifstream in(binary, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  Elf64_Ehdr header{};
  if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  const auto address = symbol_address(file, header, name);
  if (!address) return std::nullopt;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!read_at(file, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) break;
    if (segment.p_type == PT_LOAD && *address >= segment.p_vaddr &&
        *address < segment.p_vaddr + segment.p_filesz) {
      return *address - segment.p_vaddr + segment.p_offset;
    }
  }
  return std::nullopt;
}

StartTrace::StartTrace(const std::vector<std::string>& binaries) {
  for (const char* root : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
    if (exists(std::string(root) + "/uprobe_events")) {
      root_ = root;
      break;
    }
  }
  if (root_.empty()) {
    problem_ = "no tracefs (mount -t tracefs nodev /sys/kernel/tracing, as root)";
    return;
  }
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    const auto offset = function_offset(binaries[i], "main");
    if (!offset) {
      problem_ = "no main() in the symbols of " + binaries[i];
      return;
    }
    char* const absolute = ::realpath(binaries[i].c_str(), nullptr);
    std::ostringstream probe;
    probe << "p:" << kGroup << "/main_" << i << ' ' << (absolute ? absolute : binaries[i].c_str())
          << ":0x" << std::hex << *offset;
    std::free(absolute);
    set(root_ + "/uprobe_events", "-:" + std::string(kGroup) + "/main_" + std::to_string(i),
        true);  // left by a run that did not end
    if (!set(root_ + "/uprobe_events", probe.str(), true)) {
      problem_ = "cannot set an uprobe (root only)";
      return;
    }
    probes_.push_back(std::string(kGroup) + "/main_" + std::to_string(i));
  }
  // A private trace buffer: only this process and its children, on the monotonic clock.
  instance_ = root_ + "/instances/" + std::string(kGroup) + "_" + std::to_string(getpid());
  if (::mkdir(instance_.c_str(), 0700) != 0) {
    problem_ = "cannot make a trace instance";
    return;
  }
  available_ = set(instance_ + "/trace_clock", "mono") &&
               set(instance_ + "/options/event-fork", "1") &&
               set(instance_ + "/set_event_pid", std::to_string(getpid())) &&
               set(instance_ + "/events/syscalls/sys_enter_write/filter", "fd == 1") &&
               set(instance_ + "/events/syscalls/sys_enter_write/enable", "1") &&
               set(instance_ + "/events/sched/sched_process_exec/enable", "1") &&
               set(instance_ + "/events/" + std::string(kGroup) + "/enable", "1");
  if (!available_) problem_ = "cannot enable the trace events";
}

StartTrace::~StartTrace() { stop(); }

// One write, as tracefs wants it (an ofstream in append mode seeks first, which tracefs refuses).
bool StartTrace::set(const std::string& file, const std::string& value, bool append) {
  const int fd = ::open(file.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
  if (fd < 0) return false;
  const std::string line = value + '\n';
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return written;
}

void StartTrace::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!instance_.empty()) {
    set(instance_ + "/events/enable", "0");  // the probes cannot go while an event uses them
    ::rmdir(instance_.c_str());
  }
  for (const std::string& probe : probes_) set(root_ + "/uprobe_events", "-:" + probe, true);
}

// The points each process reached, from the trace; the trace file is closed on return, as the
// instance cannot be removed while it is open.
std::map<pid_t, StartTrace::Seen> StartTrace::read_trace() const {
  // "  comm-1234  [003] .....  5012.345678: event: details"
  const std::regex line(R"(-(\d+)\s+\[\d+\]\s+\S+\s+(\d+\.\d+): (\S+?)[:(])");
  std::map<pid_t, Seen> seen;
  std::ifstream trace(instance_ + "/trace");
  for (std::string text; std::getline(trace, text);) {
    std::smatch match;
    if (!std::regex_search(text, match, line)) continue;
    const auto pid = static_cast<pid_t>(std::stol(match[1]));
    const Clock::time_point at = from_trace_seconds(std::stod(match[2]));
    const std::string event = match[3];
    Seen& process = seen[pid];
    if (event == "sched_process_exec") {
      process = {at, std::nullopt, std::nullopt};
    } else if (event.rfind("main_", 0) == 0 && process.exec && !process.main) {
      process.main = at;
    } else if (event == "sys_write" && process.main && !process.write) {
      process.write = at;
    }
  }
  return seen;
}

std::map<pid_t, StartTrace::Points> StartTrace::collect() {
  std::map<pid_t, Points> points;
  if (!available_) return points;
  set(instance_ + "/tracing_on", "0");
  std::map<pid_t, Seen> seen = read_trace();
  for (const auto& [pid, process] : seen) {
    if (process.exec && process.main && process.write) {
      points[pid] = {*process.exec, *process.main, *process.write};
    }
  }
  stop();
  return points;
}

}  // namespace quorvadel::bench
