#include "backend/job.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvadel::backend {

namespace {

constexpr std::string_view kModelOption = "model=";
constexpr std::array kModels{std::string_view("9pin"), std::string_view("24pin")};
constexpr std::size_t kLongestTitle = 64;

// CUPS's and PWG's media names for the renderer's papers, in lower case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPapers{{
    {"letter", "letter"},
    {"na_letter_8.5x11in", "letter"},
    {"a4", "a4"},
    {"iso_a4_210x297mm", "a4"},
    {"fanfold", "fanfold"},
}};

bool has_dot_part(std::string_view path) {
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string lower(std::string_view text) {
  std::string low(text);
  std::ranges::transform(low, low.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return low;
}

// The value of `name` in a CUPS option string, quotes taken off; empty when absent.
std::string option_value(std::string_view options, std::string_view name) {
  for (std::size_t start = 0; start < options.size();) {
    const std::size_t end = std::min(options.find(' ', start), options.size());
    const std::string_view option = options.substr(start, end - start);
    start = end + 1;
    if (!option.starts_with(name) || option.size() <= name.size() || option[name.size()] != '=')
      continue;
    std::string value(option.substr(name.size() + 1));
    std::erase_if(value, [](char c) { return c == '\'' || c == '"'; });
    return value;
  }
  return {};
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string sanitised(std::string_view text, std::size_t longest) {
  std::string name(text.substr(0, longest));
  std::ranges::replace_if(
      name, [](char c) { return !is_name_byte(c); }, '_');
  if (name.starts_with('.')) name[0] = '_';
  return name;
}

}  // namespace

std::optional<Device> parse_device_uri(std::string_view uri) {
  if (!uri.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = uri.substr(kScheme.size());
  const std::size_t query = rest.find('?');
  Device device{std::string(rest.substr(0, query)), {}};
  if (!device.directory.starts_with('/') || has_dot_part(device.directory)) return std::nullopt;
  while (device.directory.size() > 1 && device.directory.ends_with('/'))
    device.directory.pop_back();
  if (query == std::string_view::npos) return device;
  const std::string_view option = rest.substr(query + 1);
  if (!option.starts_with(kModelOption)) return std::nullopt;
  const std::string_view model = option.substr(kModelOption.size());
  if (std::ranges::find(kModels, model) == kModels.end()) return std::nullopt;
  device.model = std::string(model);
  return device;
}

std::string paper_for(std::string_view options) {
  const std::string media = lower(option_value(options, "media"));
  for (std::size_t start = 0; start < media.size();) {
    const std::size_t end = std::min(media.find(',', start), media.size());
    const std::string_view name = std::string_view(media).substr(start, end - start);
    start = end + 1;
    const auto* const paper =
        std::ranges::find(kPapers, name, &std::pair<std::string_view, std::string_view>::first);
    if (paper != kPapers.end()) return std::string(paper->second);
  }
  return {};
}

std::string pdf_name(std::string_view job_id, std::string_view user, std::string_view title) {
  const std::string shown = title.empty() ? "untitled" : sanitised(title, kLongestTitle);
  return sanitised(job_id, kLongestTitle) + "-" + sanitised(user, kLongestTitle) + "-" + shown +
         ".pdf";
}

}  // namespace quorvadel::backend
