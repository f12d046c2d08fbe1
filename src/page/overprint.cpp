#include "page/overprint.h"

#include <cstring>

namespace quorvadel::page {

namespace {

template <typename T>
void append(std::string& key, const T& value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  key.append(bytes, sizeof value);
}

}  // namespace

// Everything that places or shapes the mark is its name; runs and lines never share one.
bool Passes::keep(const GlyphRun& run) {
  std::string key = "r";
  for (const int field :
       {run.x, run.baseline, run.pitch, run.width, run.height, run.half_points, run.spacing}) {
    append(key, field);
  }
  append(key, run.flags);
  append(key, run.face.typeface);
  append(key, run.face.table);
  append(key, run.face.national);
  append(key, run.face.colour);
  append(key, run.bytes.size());
  key += run.bytes;
  for (const int cell : run.cells) append(key, cell);
  for (const int glyph : run.user_glyphs) append(key, glyph);
  return count(key);
}

bool Passes::keep(const ScoreLine& line) {
  std::string key = "l";
  for (const int field : {line.x0, line.x1, line.y}) append(key, field);
  append(key, line.broken);
  append(key, line.colour);
  return count(key);
}

bool Passes::count(const std::string& mark) {
  std::uint8_t& passes = counts_[mark];
  if (passes == kShown) return false;
  ++passes;
  return true;
}

}  // namespace quorvadel::page
