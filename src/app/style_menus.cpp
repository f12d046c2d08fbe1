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
constexpr Sequence<1> kCondensedAlone{kCondensed};
constexpr Sequence<2> kCondensedNlq{kCondensed, kNlqOn};
constexpr Sequence<2> kCondensedDoubleStrike{kCondensed, kDoubleStrikeOn};
constexpr Sequence<2> kCondensedItalic{kCondensed, kItalicOn};
constexpr Sequence<3> kCondensedItalicNlq{kCondensed, kItalicOn, kNlqOn};

constexpr Sequence<1> kEliteAlone{kElite};
constexpr Sequence<1> kEscOAlone{kEscO};
constexpr Sequence<2> kEliteDoubleStrike{kElite, kDoubleStrikeOn};
constexpr Sequence<2> kEliteEmphasized{kElite, kEmphasizedOn};
constexpr Sequence<3> kEliteEmphasizedNlq{kElite, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kEliteEnlarged{kElite, kEnlargedOn};
constexpr Sequence<3> kEliteEnlargedNlq{kElite, kEnlargedOn, kNlqOn};
constexpr Sequence<3> kEliteEnlargedItalic{kElite, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kEliteEnlargedItalicNlq{kElite, kEnlargedOn, kItalicOn, kNlqOn};

constexpr Sequence<1> kEmphasized{kEmphasizedOn};
constexpr Sequence<2> kEmphasizedNlq{kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kEmphasizedElite{kEmphasizedOn, kElite};
constexpr Sequence<3> kEmphasizedEliteNlq{kEmphasizedOn, kElite, kNlqOn};
constexpr Sequence<2> kEmphasizedEnlarged{kEmphasizedOn, kEnlargedOn};
constexpr Sequence<3> kEmphasizedEnlargedNlq{kEmphasizedOn, kEnlargedOn, kNlqOn};
constexpr Sequence<3> kEmphasizedEnlargedItalic{kEmphasizedOn, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kEmphasizedEnlargedItalicNlq{kEmphasizedOn, kEnlargedOn, kItalicOn, kNlqOn};
constexpr Sequence<2> kEmphasizedItalic{kEmphasizedOn, kItalicOn};
constexpr Sequence<3> kEmphasizedItalicNlq{kEmphasizedOn, kItalicOn, kNlqOn};
constexpr Sequence<1> kPicaAlone{kPica};
constexpr Sequence<2> kPicaNlq{kPica, kNlqOn};

constexpr Sequence<1> kEnlarged{kEnlargedOn};
constexpr Sequence<2> kEnlargedNlq{kEnlargedOn, kNlqOn};
constexpr Sequence<2> kEnlargedElite{kEnlargedOn, kElite};
constexpr Sequence<3> kEnlargedEliteNlq{kEnlargedOn, kElite, kNlqOn};
constexpr Sequence<2> kEnlargedEmphasized{kEnlargedOn, kEmphasizedOn};
constexpr Sequence<3> kEnlargedEmphasizedNlq{kEnlargedOn, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kEnlargedItalic{kEnlargedOn, kItalicOn};
constexpr Sequence<3> kEnlargedItalicNlq{kEnlargedOn, kItalicOn, kNlqOn};
constexpr Sequence<2> kEnlargedPica{kEnlargedOn, kPica};
constexpr Sequence<3> kEnlargedPicaNlq{kEnlargedOn, kPica, kNlqOn};

constexpr Sequence<1> kItalic{kItalicOn};
constexpr Sequence<2> kItalicNlq{kItalicOn, kNlqOn};
constexpr Sequence<2> kItalicElite{kItalicOn, kElite};
constexpr Sequence<3> kItalicEliteNlq{kItalicOn, kElite, kNlqOn};
constexpr Sequence<2> kItalicEmphasized{kItalicOn, kEmphasizedOn};
constexpr Sequence<3> kItalicEmphasizedNlq{kItalicOn, kEmphasizedOn, kNlqOn};
constexpr Sequence<2> kItalicEnlarged{kItalicOn, kEnlargedOn};
constexpr Sequence<3> kItalicEnlargedNlq{kItalicOn, kEnlargedOn, kNlqOn};
constexpr Sequence<2> kItalicPica{kItalicOn, kPica};
constexpr Sequence<3> kItalicPicaNlq{kItalicOn, kPica, kNlqOn};

constexpr Sequence<1> kNlq{kNlqOn};
constexpr Sequence<2> kNlqPica{kNlqOn, kPica};

constexpr Sequence<3> kPicaEnlargedItalic{kPica, kEnlargedOn, kItalicOn};
constexpr Sequence<4> kPicaEnlargedItalicNlq{kPica, kEnlargedOn, kItalicOn, kNlqOn};

constexpr std::array kCondensedMenu{
    StyleOption{'A', "(A)  Condensed Writing", kCondensedAlone},
    StyleOption{'B', "(B)  Condensed NLQ Writing", kCondensedNlq},
    StyleOption{'C', "(C)  Condensed Double Strike", kCondensedDoubleStrike},
    StyleOption{'D', "(D)  Condensed Italic", kCondensedItalic},
    StyleOption{'E', "(E)  Condensed Italic NLQ", kCondensedItalicNlq},
};

// "Elite NLQ Writing" sends ESC "o" alone.
constexpr std::array kEliteMenu{
    StyleOption{'A', "(A)  Elite Writing", kEliteAlone},
    StyleOption{'B', "(B)  Elite NLQ Writing", kEscOAlone},
    StyleOption{'C', "(C)  Elite Double Strike", kEliteDoubleStrike},
    StyleOption{'D', "(D)  Elite Emphasized", kEliteEmphasized},
    StyleOption{'E', "(E)  Elite NLQ Emphasized", kEliteEmphasizedNlq},
    StyleOption{'F', "(F)  Elite Enlarged", kEliteEnlarged},
    StyleOption{'G', "(G)  Elite NLQ Enlarged", kEliteEnlargedNlq},
    StyleOption{'H', "(H)  Elite Enlarged Italic", kEliteEnlargedItalic},
    StyleOption{'I', "(I)  Elite Enlarged NLQ Italic", kEliteEnlargedItalicNlq},
};

// "Emphasized Pica" sends Pica alone, without Emphasized on.
constexpr std::array kEmphasizedMenu{
    StyleOption{'A', "(A)  Emphasized Writing", kEmphasized},
    StyleOption{'B', "(B)  Emphasized NLQ Writing", kEmphasizedNlq},
    StyleOption{'C', "(C)  Emphasized Elite", kEmphasizedElite},
    StyleOption{'D', "(D)  Emphasized Elite NLQ", kEmphasizedEliteNlq},
    StyleOption{'E', "(E)  Emphasized Enlarged", kEmphasizedEnlarged},
    StyleOption{'F', "(F)  Emphasized Enlarged NLQ", kEmphasizedEnlargedNlq},
    StyleOption{'G', "(G)  Emphasized Enlarged Italic", kEmphasizedEnlargedItalic},
    StyleOption{'H', "(H)  Emphasized Enlarged Italic NLQ", kEmphasizedEnlargedItalicNlq},
    StyleOption{'I', "(I)  Emphasized Italic", kEmphasizedItalic},
    StyleOption{'J', "(J)  Emphasized Italic NLQ", kEmphasizedItalicNlq},
    StyleOption{'K', "(K)  Emphasized Pica", kPicaAlone},
    StyleOption{'L', "(L)  Emphasized Pica NLQ", kPicaNlq},
};

// "Wrinting" is the program's own spelling, kept as its users have always seen it.
constexpr std::array kEnlargedMenu{
    StyleOption{'A', "(A)  Enlarged Writing", kEnlarged},
    StyleOption{'B', "(B)  Enlarged NLQ Wrinting", kEnlargedNlq},
    StyleOption{'C', "(C)  Enlarged Elite", kEnlargedElite},
    StyleOption{'D', "(D)  Enlarged Elite NLQ", kEnlargedEliteNlq},
    StyleOption{'E', "(E)  Enlarged Emphasized", kEnlargedEmphasized},
    StyleOption{'F', "(F)  Enlarged Emphasized NLQ", kEnlargedEmphasizedNlq},
    StyleOption{'G', "(G)  Enlarged Italic", kEnlargedItalic},
    StyleOption{'H', "(H)  Enlarged Italic NLQ", kEnlargedItalicNlq},
    StyleOption{'I', "(I)  Enlarged Pica", kEnlargedPica},
    StyleOption{'J', "(J)  Enlarged Pica NLQ", kEnlargedPicaNlq},
};

constexpr std::array kItalicMenu{
    StyleOption{'A', "(A)  Italic Writing", kItalic},
    StyleOption{'B', "(B)  Italic NLQ Writing", kItalicNlq},
    StyleOption{'C', "(C)  Italic Elite", kItalicElite},
    StyleOption{'D', "(D)  Italic Elite NLQ", kItalicEliteNlq},
    StyleOption{'E', "(E)  Italic Emphasized", kItalicEmphasized},
    StyleOption{'F', "(F)  Italic Emphasized NLQ", kItalicEmphasizedNlq},
    StyleOption{'G', "(G)  Italic Enlarged", kItalicEnlarged},
    StyleOption{'H', "(H)  Italic Enlarged NLQ", kItalicEnlargedNlq},
    StyleOption{'I', "(I)  Italic Pica", kItalicPica},
    StyleOption{'J', "(J)  Italic Pica NLQ", kItalicPicaNlq},
};

// "NLQ Elite" sends ESC "o" alone.
constexpr std::array kNlqMenu{
    StyleOption{'A', "(A)  NLQ Writing", kNlq},
    StyleOption{'B', "(B)  NLQ Condensed", kCondensedNlq},
    StyleOption{'C', "(C)  NLQ Elite", kEscOAlone},
    StyleOption{'D', "(D)  NLQ Emphasized", kEmphasizedNlq},
    StyleOption{'E', "(E)  NLQ Enlarged", kEnlargedNlq},
    StyleOption{'F', "(F)  NLQ Enlarged Italic", kEnlargedItalicNlq},
    StyleOption{'G', "(G)  NLQ Italic", kItalicNlq},
    StyleOption{'H', "(H)  NLQ Pica", kNlqPica},
};

// "Pica Emphasized" sends Pica alone, without Emphasized on.
constexpr std::array kPicaMenu{
    StyleOption{'A', "(A)  Pica Writing", kPicaAlone},
    StyleOption{'B', "(B)  Pica NLQ Writing", kPicaNlq},
    StyleOption{'C', "(C)  Pica Emphasized", kPicaAlone},
    StyleOption{'D', "(D)  Pica Emphasized NLQ", kPicaNlq},
    StyleOption{'E', "(E)  Pica Enlarged", kEnlargedPica},
    StyleOption{'F', "(F)  Pica Enlarged NLQ", kEnlargedPicaNlq},
    StyleOption{'G', "(G)  Pica Enlarged Italic", kPicaEnlargedItalic},
    StyleOption{'H', "(H)  Pica Enlarged Italic NLQ", kPicaEnlargedItalicNlq},
    StyleOption{'I', "(I)  Pica Italic", kItalicPica},
    StyleOption{'J', "(J)  Pica Italic NLQ", kItalicPicaNlq},
};

constexpr int kLabelColumn = 28;
constexpr char kExitKey = 'X';
constexpr std::string_view kExitLabel = "(X)  Exit this menu";

}  // namespace

const std::array<StyleMenu, 7> kStyleMenus{
    StyleMenu{"Condensed", kCondensedMenu},
    StyleMenu{"Elite", kEliteMenu},
    StyleMenu{"Emphasized", kEmphasizedMenu},
    StyleMenu{"Enlarged", kEnlargedMenu},
    StyleMenu{"Italic", kItalicMenu},
    StyleMenu{"NLQ", kNlqMenu},
    StyleMenu{"Pica", kPicaMenu},
};

void run_style_menu(unsigned menu, console::Console& console, printer::PrinterChannel& channel) {
  const StyleMenu& style_menu = kStyleMenus[menu];
  for (;;) {
    draw_menu(console, kLabelColumn, style_menu.options, kExitLabel);
    const std::uint8_t key = prompt_for_key(console);
    for (unsigned i = 0; i < style_menu.options.size(); ++i) {
      if (!chooses(key, style_menu.options[i].key)) continue;
      printer::send(style_menu.options[i].sequence, channel,
                    [&](unsigned c) { return location::style_command(menu, i, c); });
      return;
    }
    if (chooses(key, kExitKey)) return;
  }
}

}  // namespace quorvadel::app
