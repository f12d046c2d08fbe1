#include "render/dot_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "render/glyph_font.h"

namespace quorvadel::render {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the mask's words are cairo's A1 pixels, the first in the lowest bit");

using Word = page::DotGrid::Word;
constexpr int kWordBits = page::DotGrid::kWordCells;
constexpr int kGridWords = page::DotGrid::kRowWords;
constexpr double kUnitsPerCell =
    static_cast<double>(page::kUnitsPerInch) / page::DotGrid::kCellsPerInch;

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A part of the grid that holds dots: whole words across, rows down.
struct InkBox {
  int first_word = kGridWords;
  int end_word = 0;
  int first_row = page::DotGrid::kRows;
  int end_row = 0;
};

// Blank rows that part two masks: more than any dot reaches, so that no ink of one touches the
// other's, and a pixel's worth at the coarsest resolution.
constexpr int kBlankRowsBetweenMasks = 64;

// The parts of the grid that hold dots, one for each stretch of rows without a long blank in
// it: images in colours on lines of their own each take a mask of their own lines, not one of
// the whole sheet.
std::vector<InkBox> ink_boxes(const page::DotGrid& dots) {
  std::vector<InkBox> boxes;
  for (int r = dots.first_row(); r < dots.end_row(); ++r) {
    const Word* words = dots.row(r);
    if (!words) continue;
    const Word* end = words + kGridWords;
    const Word* first = std::find_if(words, end, [](Word w) { return w != 0; });
    if (first == end) continue;
    const Word* last =
        std::find_if(std::reverse_iterator(end), std::reverse_iterator(first), [](Word w) {
          return w != 0;
        }).base();
    if (boxes.empty() || r - boxes.back().end_row > kBlankRowsBetweenMasks) boxes.emplace_back();
    InkBox& box = boxes.back();
    box.first_word = std::min(box.first_word, static_cast<int>(first - words));
    box.end_word = std::max(box.end_word, static_cast<int>(last - words));
    box.first_row = std::min(box.first_row, r);
    box.end_row = r + 1;
  }
  return boxes;
}

// Every cell of the row and those up to one cell left and right of it.
void grow_by_one(std::vector<Word>& words) {
  Word previous = 0;  // the word before, as it was
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word word = words[i];
    const Word from_next = i + 1 < words.size() ? words[i + 1] << (kWordBits - 1) : 0;
    words[i] = word | (word << 1U) | (word >> 1U) | from_next | (previous >> (kWordBits - 1));
    previous = word;
  }
}

// A 1-bit image whose pixel (0, 0) stands for the cell `first_column`, `first_row`.
struct CellMask {
  Surface surface;
  int first_column = 0;
  int first_row = 0;
};

// The mask has a word of empty cells on each side, wider than any dot, and `reach` rows above
// and below; a dot covers the cells whose centres lie within its radius of its own.
CellMask cell_mask(const page::DotGrid& dots, const InkBox& box, double radius) {
  const int reach = std::min(static_cast<int>(radius), kWordBits - 1);
  std::vector<int> half_widths;  // by rows from the dot's centre
  for (int dy = 0; dy <= reach; ++dy) {
    half_widths.push_back(static_cast<int>(std::sqrt(radius * radius - dy * dy)));
  }
  const int words_across = box.end_word - box.first_word + 2;
  const int height = box.end_row - box.first_row + 2 * reach;
  Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A1, words_across * kWordBits, height));
  cairo_surface_flush(mask.get());
  auto* data = reinterpret_cast<Word*>(cairo_image_surface_get_data(mask.get()));
  const auto stride =
      static_cast<std::size_t>(cairo_image_surface_get_stride(mask.get())) / sizeof(Word);
  std::vector<std::vector<Word>> grown(static_cast<std::size_t>(reach) + 1);
  std::vector<Word> words(static_cast<std::size_t>(words_across));
  for (int r = box.first_row; r < box.end_row; ++r) {
    const Word* row = dots.row(r);
    if (!row) continue;
    const Word* first = row + box.first_word;
    const Word* end = row + box.end_word;
    if (std::all_of(first, end, [](Word w) { return w == 0; })) continue;
    words.front() = words.back() = 0;
    std::copy(first, end, words.begin() + 1);
    for (int width = 0; width <= reach; ++width) {
      if (width > 0) grow_by_one(words);
      grown[static_cast<std::size_t>(width)] = words;
    }
    for (int dy = -reach; dy <= reach; ++dy) {
      const auto width =
          static_cast<std::size_t>(half_widths[static_cast<std::size_t>(std::abs(dy))]);
      Word* target = data + static_cast<std::size_t>(r - box.first_row + reach + dy) * stride;
      for (std::size_t i = 0; i < grown[width].size(); ++i) target[i] |= grown[width][i];
    }
  }
  cairo_surface_mark_dirty(mask.get());
  return {std::move(mask), (box.first_word - 1) * kWordBits, box.first_row - reach};
}

// Where each cell of a line of cells lands among the device's pixels, by its centre.
std::vector<int> pixels_of(int cells, double first_edge, double pixels_per_cell) {
  std::vector<int> pixels(static_cast<std::size_t>(cells));
  for (int c = 0; c < cells; ++c) {
    pixels[static_cast<std::size_t>(c)] =
        static_cast<int>(std::floor(first_edge + (c + 0.5) * pixels_per_cell));
  }
  return pixels;
}

// The 1-bit mask brought down to the device's pixels, each as grey as the share of its cells
// that are inked: what cairo's own smoothing does, without its cost over a large image.
void mask_in_pixels(cairo_t* cr, const CellMask& mask, double x, double y, double pixels_per_cell,
                    page::Colour colour) {
  cairo_surface_t* cells = mask.surface.get();
  const int width = cairo_image_surface_get_width(cells);
  const int height = cairo_image_surface_get_height(cells);
  cairo_user_to_device(cr, &x, &y);
  const std::vector<int> columns = pixels_of(width, x, pixels_per_cell);
  const std::vector<int> rows = pixels_of(height, y, pixels_per_cell);
  const int left = columns.front();
  const int top = rows.front();
  const int across = columns.back() - left + 1;
  const int down = rows.back() - top + 1;
  std::vector<int> cells_in_column(static_cast<std::size_t>(across));
  for (const int c : columns) ++cells_in_column[static_cast<std::size_t>(c - left)];
  std::vector<int> cells_in_row(static_cast<std::size_t>(down));
  for (const int r : rows) ++cells_in_row[static_cast<std::size_t>(r - top)];

  const Surface grey(cairo_image_surface_create(CAIRO_FORMAT_A8, across, down));
  cairo_surface_flush(grey.get());
  unsigned char* grey_data = cairo_image_surface_get_data(grey.get());
  const int grey_stride = cairo_image_surface_get_stride(grey.get());
  const auto* cell_data = reinterpret_cast<const Word*>(cairo_image_surface_get_data(cells));
  const auto cell_stride =
      static_cast<std::size_t>(cairo_image_surface_get_stride(cells)) / sizeof(Word);
  std::vector<int> inked(static_cast<std::size_t>(across));
  for (int r = 0; r < height; ++r) {
    const Word* words = cell_data + static_cast<std::size_t>(r) * cell_stride;
    for (int w = 0; w < width / kWordBits; ++w) {
      for (Word bits = words[w]; bits != 0; bits &= bits - 1) {
        ++inked[static_cast<std::size_t>(
            columns[static_cast<std::size_t>(w * kWordBits + std::countr_zero(bits))] - left)];
      }
    }
    const bool row_ends = r + 1 == height || rows[static_cast<std::size_t>(r + 1)] !=
                                                 rows[static_cast<std::size_t>(r)];
    if (!row_ends) continue;
    const int pixel_row = rows[static_cast<std::size_t>(r)] - top;
    unsigned char* out = grey_data + static_cast<std::ptrdiff_t>(pixel_row) * grey_stride;
    for (int c = 0; c < across; ++c) {
      const int area = cells_in_column[static_cast<std::size_t>(c)] *
                       cells_in_row[static_cast<std::size_t>(pixel_row)];
      out[c] = static_cast<unsigned char>(
          area == 0 ? 0 : 255 * inked[static_cast<std::size_t>(c)] / area);
    }
    std::fill(inked.begin(), inked.end(), 0);
  }
  cairo_surface_mark_dirty(grey.get());
  cairo_save(cr);
  cairo_identity_matrix(cr);
  set_ink(cr, colour);
  cairo_mask_surface(cr, grey.get(), left, top);
  cairo_restore(cr);
}

// Only the part of the box on the surface, and a dot's reach around it.
InkBox on_surface(cairo_t* cr, InkBox box, double radius) {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  const auto cell = [](double units) {
    return static_cast<int>(std::floor(units / kUnitsPerCell));
  };
  const int reach = static_cast<int>(radius) + 1;
  box.first_row = std::max(box.first_row, cell(y0) - reach);
  box.end_row = std::min(box.end_row, cell(y1) + reach + 1);
  box.first_word = std::max(box.first_word, (cell(x0) - reach) / kWordBits);
  box.end_word = std::min(box.end_word, (cell(x1) + reach) / kWordBits + 1);
  return box;
}

// The mask's own matrix takes it from the device's space, the drawing's matrix left aside: an
// SVG surface of cairo 1.16 drops the drawing's matrix from a mask.
void mask_from_device(cairo_t* cr, const CellMask& mask, double x, double y, page::Colour colour) {
  cairo_matrix_t device_to_user;
  cairo_get_matrix(cr, &device_to_user);
  cairo_matrix_invert(&device_to_user);
  cairo_matrix_t user_to_cells;
  cairo_matrix_init_scale(&user_to_cells, 1 / kUnitsPerCell, 1 / kUnitsPerCell);
  cairo_matrix_translate(&user_to_cells, -x, -y);
  cairo_matrix_t device_to_cells;
  cairo_matrix_multiply(&device_to_cells, &device_to_user, &user_to_cells);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.surface.get());
  cairo_pattern_set_matrix(pattern, &device_to_cells);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  set_ink(cr, colour);
  cairo_mask(cr, pattern);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

// The mask's pixels are centred on their cells.
void draw_mask(cairo_t* cr, const CellMask& mask, page::Colour colour) {
  const double x = (mask.first_column - 0.5) * kUnitsPerCell;
  const double y = (mask.first_row - 0.5) * kUnitsPerCell;
  double pixels_per_cell = kUnitsPerCell;
  double unused = 0;
  cairo_user_to_device_distance(cr, &pixels_per_cell, &unused);
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE &&
      pixels_per_cell < 1) {
    return mask_in_pixels(cr, mask, x, y, pixels_per_cell, colour);
  }
  mask_from_device(cr, mask, x, y, colour);
}

}  // namespace

void draw_dot_grid(cairo_t* cr, const page::DotGrid& dots, double dot_radius, page::Colour colour) {
  if (dots.empty()) return;
  const double radius = dot_radius / kUnitsPerCell;
  for (const InkBox& inked : ink_boxes(dots)) {
    const InkBox box = on_surface(cr, inked, radius);
    if (box.end_row <= box.first_row || box.end_word <= box.first_word) continue;
    draw_mask(cr, cell_mask(dots, box, radius), colour);
  }
}

void for_each_dot_mask(const page::DotGrid& dots, double dot_radius, const DotMaskSink& sink) {
  if (dots.empty()) return;
  const double radius = dot_radius / kUnitsPerCell;
  for (const InkBox& box : ink_boxes(dots)) {
    const CellMask mask = cell_mask(dots, box, radius);
    sink(mask.surface.get(), (mask.first_column - 0.5) * kUnitsPerCell,
         (mask.first_row - 0.5) * kUnitsPerCell, kUnitsPerCell);
  }
}

}  // namespace quorvadel::render
