#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvadel::backend {

inline constexpr std::string_view kScheme = "quorvadel-pdf:";

// What a queue's device URI says: "quorvadel-pdf:/var/spool/quorvadel-pdf[?model=9pin]".
struct Device {
  std::string directory;  // absolute, no "." or ".." part
  std::string model;      // the renderer's --model; empty for its default
  bool operator==(const Device&) const = default;
};
std::optional<Device> parse_device_uri(std::string_view uri);

// The renderer's --paper for the job's options ("media=a4 sides=one-sided"): letter, a4 or
// fanfold; empty when the job names no paper the renderer has.
std::string paper_for(std::string_view options);

// "JOBID-USER-TITLE.pdf", with every byte of the user and the title outside letters, digits,
// '.', '_' and '-' turned into '_', no leading dot, and the title shortened.
std::string pdf_name(std::string_view job_id, std::string_view user, std::string_view title);

}  // namespace quorvadel::backend
