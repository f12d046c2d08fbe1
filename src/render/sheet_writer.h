#pragma once

#include <memory>

#include "page/page.h"
#include "render/options.h"
#include "render/sheet_painter.h"

namespace quorvadel::render {

// Writes the sheets in the output's format as they come: one PDF page each, or one PNG or SVG
// file each. Nothing gets its final name before commit().
class SheetWriter {
 public:
  static std::unique_ptr<SheetWriter> create(const Options& options, SheetPainter& painter);

  virtual ~SheetWriter() = default;
  virtual void add(const page::Page& page) = 0;
  virtual void commit() = 0;
};

}  // namespace quorvadel::render
