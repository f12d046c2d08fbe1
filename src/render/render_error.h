#pragma once

#include <stdexcept>

namespace quorvadel::render {

// A reason the sheets cannot be drawn or written: a missing font, an unreadable input, a
// failed write. Its text is the one line the user reads.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A job that would print more sheets than --max-pages allows: garbage, most likely, that
// would fill the disk.
class RunawayJob : public RenderError {
 public:
  using RenderError::RenderError;
};

}  // namespace quorvadel::render
