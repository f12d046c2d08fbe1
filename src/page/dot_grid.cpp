#include "page/dot_grid.h"

#include <algorithm>
#include <bit>

namespace quorvadel::page {

namespace {

constexpr std::uint8_t bit_of(int column) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(column % 8));
}

}  // namespace

void DotGrid::set(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  row_to_write(row)[column / 8] |= bit_of(column);
}

std::uint8_t* DotGrid::row_to_write(int index) {
  const auto band = static_cast<std::size_t>(index / kBandRows);
  if (bands_.size() <= band) bands_.resize(band + 1);
  std::vector<std::uint8_t>& cells = bands_[band];
  if (cells.empty()) cells.resize(kBandBytes);
  return cells.data() + (index % kBandRows) * kRowBytes;
}

bool DotGrid::at(int column, int row) const {
  if (column < 0 || column >= kColumns) return false;
  const std::uint8_t* bytes = this->row(row);
  return bytes && (bytes[column / 8] & bit_of(column)) != 0;
}

const std::uint8_t* DotGrid::row(int index) const {
  if (index < 0) return nullptr;
  const auto band = static_cast<std::size_t>(index / kBandRows);
  if (band >= bands_.size() || bands_[band].empty()) return nullptr;
  return bands_[band].data() + (index % kBandRows) * kRowBytes;
}

int DotGrid::first_row() const {
  const auto made =
      std::find_if(bands_.begin(), bands_.end(), [](const auto& b) { return !b.empty(); });
  return static_cast<int>(made - bands_.begin()) * kBandRows;
}

int DotGrid::end_row() const { return static_cast<int>(bands_.size()) * kBandRows; }

int DotGrid::end_column() const {
  int end = 0;
  for (const std::vector<std::uint8_t>& band : bands_) {
    for (std::size_t at = 0; at < band.size(); at += kRowBytes) {
      for (int byte = kRowBytes - 1; byte * 8 + 8 > end; --byte) {
        const std::uint8_t bits = band[at + static_cast<std::size_t>(byte)];
        if (bits == 0) continue;
        end = std::max(end, byte * 8 + 8 - std::countl_zero(bits));
        break;
      }
    }
  }
  return end;
}

// Byte by byte: a shift of q bytes and r bits puts each byte's cells into two bytes.
void DotGrid::merge(const DotGrid& other, int shift) {
  const int bytes = shift / 8;
  const unsigned bits = static_cast<unsigned>(shift % 8);
  for (int row = other.first_row(); row < other.end_row(); ++row) {
    const std::uint8_t* from = other.row(row);
    if (!from || std::all_of(from, from + kRowBytes, [](std::uint8_t b) { return b == 0; }))
      continue;
    std::uint8_t* to = row_to_write(row);
    for (int i = 0; i + bytes < kRowBytes; ++i) {
      to[i + bytes] |= static_cast<std::uint8_t>(from[i] << bits);
      if (bits != 0 && i + bytes + 1 < kRowBytes) {
        to[i + bytes + 1] |= static_cast<std::uint8_t>(from[i] >> (8U - bits));
      }
    }
  }
}

std::size_t DotGrid::count() const {
  std::size_t dots = 0;
  for (const std::vector<std::uint8_t>& band : bands_) {
    for (const std::uint8_t byte : band) dots += static_cast<std::size_t>(std::popcount(byte));
  }
  return dots;
}

}  // namespace quorvadel::page
