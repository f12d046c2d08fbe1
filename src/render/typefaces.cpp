#include "render/typefaces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quorvadel::render {

namespace {

using Families = std::span<const std::string_view>;

constexpr std::array<std::string_view, 5> kRoman{"Roman", "Nimbus Roman", "Liberation Serif",
                                                 "FreeSerif", "DejaVu Serif"};
constexpr std::array<std::string_view, 5> kSansSerif{"Sans Serif", "Nimbus Sans", "Liberation Sans",
                                                     "FreeSans", "DejaVu Sans"};
constexpr std::array<std::string_view, 5> kCourier{"Courier", "Nimbus Mono PS", "Liberation Mono",
                                                   "FreeMono", "DejaVu Sans Mono"};
constexpr std::array<std::string_view, 3> kPrestige{"Prestige Elite", "Prestige",
                                                    "DejaVu Sans Mono"};
constexpr std::array<std::string_view, 4> kScript{"Script", "URW Chancery L", "Z003",
                                                  "DejaVu Serif"};
constexpr std::array<std::string_view, 3> kOcrB{"OCR-B", "OCRB", "DejaVu Sans Mono"};
constexpr std::array<std::string_view, 3> kOcrA{"OCR-A", "OCR A Extended", "DejaVu Sans Mono"};
constexpr std::array<std::string_view, 2> kOrator{"Orator", "DejaVu Sans Mono"};
constexpr std::array<std::string_view, 1> kThai{"DejaVu Sans"};

struct Typeface {
  std::uint8_t number;
  Families families;
};

// The typefaces of ESC k n; the T and H forms are Roman and Sans Serif drawn for other
// point sizes, Script C a script.
constexpr std::array<Typeface, 14> kTypefaces{{
    {0, kRoman},
    {1, kSansSerif},
    {2, kCourier},
    {3, kPrestige},
    {4, kScript},
    {5, kOcrB},
    {6, kOcrA},
    {7, kOrator},
    {8, kOrator},
    {9, kScript},
    {10, kRoman},
    {11, kSansSerif},
    {30, kThai},  // SV Busaba
    {31, kThai},  // SV Jittra
}};

struct FontSetRelease {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

bool installed(std::string_view family) {
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  const std::unique_ptr<FcFontSet, FontSetRelease> fonts(FcFontList(nullptr, pattern, objects));
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return fonts && fonts->nfont > 0;
}

}  // namespace

// An unknown typeface prints in Roman, as the printer's default.
Families typeface_families(std::uint8_t typeface) {
  const auto* const known = std::find_if(kTypefaces.begin(), kTypefaces.end(),
                                         [&](const Typeface& t) { return t.number == typeface; });
  return known == kTypefaces.end() ? kTypefaces[0].families : known->families;
}

const std::string& Typefaces::family(std::uint8_t typeface) {
  const auto known = families_.find(typeface);
  if (known != families_.end()) return known->second;
  const Families families = typeface_families(typeface);
  const auto found = std::find_if(families.begin(), families.end(), installed);
  const std::string_view family = found != families.end() ? *found : families.back();
  return families_.emplace(typeface, std::string(family)).first->second;
}

}  // namespace quorvadel::render
