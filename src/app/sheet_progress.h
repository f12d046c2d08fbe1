#pragma once

namespace quorvadel::app {

// Whoever shows how far the sample sheet has come. The sheet only counts its steps; when and
// how that is shown is the sink's own business.
class SheetProgress {
 public:
  virtual ~SheetProgress() = default;
  // `done` of the sheet's `total` steps have gone to the printer; 0 as the sheet starts.
  virtual void step(unsigned done, unsigned total) = 0;
  // The sheet has ended, whole or cut short by an error or a termination.
  virtual void done() = 0;
};

}  // namespace quorvadel::app
