#pragma once

#include <memory>
#include <string>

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
  // The sheet's bit images go as they are drawn.
  virtual void add(page::Page&& page) = 0;
  // Gives the files their names; what the user should know of them (files of an earlier run
  // beside them), or empty.
  virtual std::string commit() = 0;
};

}  // namespace quorvadel::render
