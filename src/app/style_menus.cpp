#include "app/style_menus.h"

#include "app/locations.h"
#include "app/screen_script.h"
#include "app/screens.h"
#include "printer/sequence.h"

namespace quorvadel::app {

namespace {

using namespace printer::command;

template <std::size_t N>
using Sequence = std::array<printer::PrinterCommand, N>;

// Each sequence is stored once; options that send the same bytes share it.
constexpr Sequence<1> kSi{kCondensed};
constexpr Sequence<2> kSiNlq{kCondensed, kNlqOn};
constexpr Sequence<2> kSiDouble{kCondensed, kDoubleStrikeOn};
constexpr Sequence<2> kSiItalic{kCondensed, kItalicOn};
constexpr Sequence<3> kSiItalicNlq{kCondensed, kItalicOn, kNlqOn};

constexpr Sequence<1> kElite1{kElite};
constexpr Sequence<1> kEscO1{kEscO};
constexpr Sequence<2> kEliteDouble{kElite, kDoubleStrikeOn};
constexpr Sequence<2> kEliteEmph{kElite, kEmphasizedOn};
constexpr Sequence<3> kEliteEmphNlq{kElite, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kEliteWide{kElite, kEnlargedOn};
constexpr Sequence<3> kEliteWideNlq{kElite, kEnlargedOn, kNlqOn};
constexpr Sequence<3> kEliteWideItalic{kElite, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kEliteWideItalicNlq{kElite, kEnlargedOn, kItalicOn, kNlqOn};

constexpr Sequence<1> kEmph{kEmphasizedOn};
constexpr Sequence<2> kEmphNlq{kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kEmphElite{kEmphasizedOn, kElite};
constexpr Sequence<3> kEmphEliteNlq{kEmphasizedOn, kElite, kNlqOn};
constexpr Sequence<2> kEmphWide{kEmphasizedOn, kEnlargedOn};
constexpr Sequence<3> kEmphWideNlq{kEmphasizedOn, kEnlargedOn, kNlqOn};
constexpr Sequence<3> kEmphWideItalic{kEmphasizedOn, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kEmphWideItalicNlq{kEmphasizedOn, kEnlargedOn, kItalicOn, kNlqOn};
constexpr Sequence<2> kEmphItalic{kEmphasizedOn, kItalicOn};
constexpr Sequence<3> kEmphItalicNlq{kEmphasizedOn, kItalicOn, kNlqOn};
constexpr Sequence<1> kPica1{kPica};
constexpr Sequence<2> kPicaNlq{kPica, kNlqOn};

constexpr Sequence<1> kWide{kEnlargedOn};
constexpr Sequence<2> kWideNlq{kEnlargedOn, kNlqOn};
constexpr Sequence<2> kWideElite{kEnlargedOn, kElite};
constexpr Sequence<3> kWideEliteNlq{kEnlargedOn, kElite, kNlqOn};
constexpr Sequence<2> kWideEmph{kEnlargedOn, kEmphasizedOn};
constexpr Sequence<3> kWideEmphNlq{kEnlargedOn, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kWideItalic{kEnlargedOn, kItalicOn};
constexpr Sequence<3> kWideItalicNlq{kEnlargedOn, kItalicOn, kNlqOn};
constexpr Sequence<2> kWidePica{kEnlargedOn, kPica};
constexpr Sequence<3> kWidePicaNlq{kEnlargedOn, kPica, kNlqOn};

constexpr Sequence<1> kItalic{kItalicOn};
constexpr Sequence<2> kItalicNlq{kItalicOn, kNlqOn};
constexpr Sequence<2> kItalicElite{kItalicOn, kElite};
constexpr Sequence<3> kItalicEliteNlq{kItalicOn, kElite, kNlqOn};
constexpr Sequence<2> kItalicEmph{kItalicOn, kEmphasizedOn};
constexpr Sequence<3> kItalicEmphNlq{kItalicOn, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kItalicWide{kItalicOn, kEnlargedOn};
constexpr Sequence<3> kItalicWideNlq{kItalicOn, kEnlargedOn, kNlqOn};
constexpr Sequence<2> kItalicPica{kItalicOn, kPica};
constexpr Sequence<3> kItalicPicaNlq{kItalicOn, kPica, kNlqOn};

constexpr Sequence<1> kNlq{kNlqOn};
constexpr Sequence<2> kNlqPica{kNlqOn, kPica};

constexpr Sequence<3> kPicaWideItalic{kPica, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kPicaWideItalicNlq{kPica, kEnlargedOn, kItalicOn, kNlqOn};

constexpr std::array kCondensedMenu{
    StyleOption{'A', "(A)  Condensed Writing", kSi},
    StyleOption{'B', "(B)  Condensed NLQ Writing", kSiNlq},
    StyleOption{'C', "(C)  Condensed Double Strike", kSiDouble},
    StyleOption{'D', "(D)  Condensed Italic", kSiItalic},
    StyleOption{'E', "(E)  Condensed Italic NLQ", kSiItalicNlq},
};

// "Elite NLQ Writing" sends ESC "o" alone.
constexpr std::array kEliteMenu{
    StyleOption{'A', "(A)  Elite Writing", kElite1},
    StyleOption{'B', "(B)  Elite NLQ Writing", kEscO1},
    StyleOption{'C', "(C)  Elite Double Strike", kEliteDouble},
    StyleOption{'D', "(D)  Elite Emphasized", kEliteEmph},
    StyleOption{'E', "(E)  Elite NLQ Emphasized", kEliteEmphNlq},
    StyleOption{'F', "(F)  Elite Enlarged", kEliteWide},
    StyleOption{'G', "(G)  Elite NLQ Enlarged", kEliteWideNlq},
    StyleOption{'H', "(H)  Elite Enlarged Italic", kEliteWideItalic},
    StyleOption{'I', "(I)  Elite Enlarged NLQ Italic", kEliteWideItalicNlq},
};

// "Emphasized Pica" sends Pica alone, without Emphasized on.
constexpr std::array kEmphasizedMenu{
    StyleOption{'A', "(A)  Emphasized Writing", kEmph},
    StyleOption{'B', "(B)  Emphasized NLQ Writing", kEmphNlq},
    StyleOption{'C', "(C)  Emphasized Elite", kEmphElite},
    StyleOption{'D', "(D)  Emphasized Elite NLQ", kEmphEliteNlq},
    StyleOption{'E', "(E)  Emphasized Enlarged", kEmphWide},
    StyleOption{'F', "(F)  Emphasized Enlarged NLQ", kEmphWideNlq},
    StyleOption{'G', "(G)  Emphasized Enlarged Italic", kEmphWideItalic},
    StyleOption{'H', "(H)  Emphasized Enlarged Italic NLQ", kEmphWideItalicNlq},
    StyleOption{'I', "(I)  Emphasized Italic", kEmphItalic},
    StyleOption{'J', "(J)  Emphasized Italic NLQ", kEmphItalicNlq},
    StyleOption{'K', "(K)  Emphasized Pica", kPica1},
    StyleOption{'L', "(L)  Emphasized Pica NLQ", kPicaNlq},
};

constexpr std::array kEnlargedMenu{
    StyleOption{'A', "(A)  Enlarged Writing", kWide},
    StyleOption{'B', "(B)  Enlarged NLQ Wrinting", kWideNlq},
    StyleOption{'C', "(C)  Enlarged Elite", kWideElite},
    StyleOption{'D', "(D)  Enlarged Elite NLQ", kWideEliteNlq},
    StyleOption{'E', "(E)  Enlarged Emphasized", kWideEmph},
    StyleOption{'F', "(F)  Enlarged Emphasized NLQ", kWideEmphNlq},
    StyleOption{'G', "(G)  Enlarged Italic", kWideItalic},
    StyleOption{'H', "(H)  Enlarged Italic NLQ", kWideItalicNlq},
    StyleOption{'I', "(I)  Enlarged Pica", kWidePica},
    StyleOption{'J', "(J)  Enlarged Pica NLQ", kWidePicaNlq},
};

constexpr std::array kItalicMenu{
    StyleOption{'A', "(A)  Italic Writing", kItalic},
    StyleOption{'B', "(B)  Italic NLQ Writing", kItalicNlq},
    StyleOption{'C', "(C)  Italic Elite", kItalicElite},
    StyleOption{'D', "(D)  Italic Elite NLQ", kItalicEliteNlq},
    StyleOption{'E', "(E)  Italic Emphasized", kItalicEmph},
    StyleOption{'F', "(F)  Italic Emphasized NLQ", kItalicEmphNlq},
    StyleOption{'G', "(G)  Italic Enlarged", kItalicWide},
    StyleOption{'H', "(H)  Italic Enlarged NLQ", kItalicWideNlq},
    StyleOption{'I', "(I)  Italic Pica", kItalicPica},
    StyleOption{'J', "(J)  Italic Pica NLQ", kItalicPicaNlq},
};

// "NLQ Elite" sends ESC "o" alone.
constexpr std::array kNlqMenu{
    StyleOption{'A', "(A)  NLQ Writing", kNlq},
    StyleOption{'B', "(B)  NLQ Condensed", kSiNlq},
    StyleOption{'C', "(C)  NLQ Elite", kEscO1},
    StyleOption{'D', "(D)  NLQ Emphasized", kEmphNlq},
    StyleOption{'E', "(E)  NLQ Enlarged", kWideNlq},
    StyleOption{'F', "(F)  NLQ Enlarged Italic", kWideItalicNlq},
    StyleOption{'G', "(G)  NLQ Italic", kItalicNlq},
    StyleOption{'H', "(H)  NLQ Pica", kNlqPica},
};

// "Pica Emphasized" sends Pica alone, without Emphasized on.
constexpr std::array kPicaMenu{
    StyleOption{'A', "(A)  Pica Writing", kPica1},
    StyleOption{'B', "(B)  Pica NLQ Writing", kPicaNlq},
    StyleOption{'C', "(C)  Pica Emphasized", kPica1},
    StyleOption{'D', "(D)  Pica Emphasized NLQ", kPicaNlq},
    StyleOption{'E', "(E)  Pica Enlarged", kWidePica},
    StyleOption{'F', "(F)  Pica Enlarged NLQ", kWidePicaNlq},
    StyleOption{'G', "(G)  Pica Enlarged Italic", kPicaWideItalic},
    StyleOption{'H', "(H)  Pica Enlarged Italic NLQ", kPicaWideItalicNlq},
    StyleOption{'I', "(I)  Pica Italic", kItalicPica},
    StyleOption{'J', "(J)  Pica Italic NLQ", kItalicPicaNlq},
};

constexpr int kLabelColumn = 28;
constexpr std::string_view kExitLabel = "(X)  Exit this menu";

void draw_style_menu(const StyleMenu& menu, console::Console& console) {
  draw_preamble(console);
  blank_lines(console, 2);
  for (const StyleOption& option : menu.options) {
    console.tab(kLabelColumn);
    console.write(option.label);
    console.end_line();
  }
  console.tab(kLabelColumn);
  console.write(kExitLabel);
  console.end_line();
  blank_lines(console, 3);
}

bool matches(std::uint8_t key, char upper) {
  return key == static_cast<std::uint8_t>(upper) || key == static_cast<std::uint8_t>(upper + 32);
}

}  // namespace

const std::array<StyleMenu, 7> kStyleMenus{
    StyleMenu{"Condensed", kCondensedMenu}, StyleMenu{"Elite", kEliteMenu},
    StyleMenu{"Emphasized", kEmphasizedMenu}, StyleMenu{"Enlarged", kEnlargedMenu},
    StyleMenu{"Italic", kItalicMenu},       StyleMenu{"NLQ", kNlqMenu},
    StyleMenu{"Pica", kPicaMenu},
};

void run_style_menu(unsigned menu, console::Console& console, printer::PrinterChannel& channel) {
  const StyleMenu& style_menu = kStyleMenus[menu];
  for (;;) {
    draw_style_menu(style_menu, console);
    const std::uint8_t key = prompt_for_key(console);
    for (unsigned i = 0; i < style_menu.options.size(); ++i) {
      if (!matches(key, style_menu.options[i].key)) continue;
      printer::send(style_menu.options[i].sequence, channel,
                    [&](unsigned c) { return location::style_command(menu, i, c); });
      return;
    }
    if (key == 'X' || key == 'x') return;
  }
}

}  // namespace quorvadel::app
