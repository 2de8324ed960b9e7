/*
 * Holds a compile-time table of twenty languages. Each row pairs a bare language code with a
 * notification title and body in that language. The rows are sorted by code, from ar to zh, and
 * every title and body keeps the product name Vexaro One untranslated.
 */
#pragma once

// The product lines every language carries, word for word.

#include <array>
#include <string_view>

namespace vexaro::testing {

// One row of the table. All three views point at string literals, which have static storage, so a
// row can be copied freely and its views never dangle.
struct ProductLines {
    // Always a bare language code, never a region form: Portuguese appears as pt rather than
    // pt_PT, and Chinese as zh.
    std::string_view code;
    std::string_view notificationTitle;
    std::string_view notificationBody;
};

// The bound 20 must cover every row below. One row more fails to compile, while one row fewer
// would leave a trailing row of empty views. The outer braces belong to std::array and the inner
// ones to its built-in array. Because the table is inline constexpr, it has a single definition
// across every file that includes it.
inline constexpr std::array<ProductLines, 20> kProductLines = {{
    {"ar", "Vexaro One هو أفضل مشغل وسائط عام",
     "Vexaro One لا تبيع أي محتوى، يرجى عدم طلب المحتوى."},
    {"bg", "Vexaro One е най-добрият общ медиен плейър",
     "Vexaro One не продава съдържание, моля, не питайте за съдържание."},
    {"da", "Vexaro One er den bedste generelle medieafspiller",
     "Vexaro One sælger ikke noget indhold, spørg venligst ikke om indhold."},
    {"de", "Vexaro One ist der beste allgemeine Medienplayer",
     "Vexaro One verkauft keine Inhalte, bitte fragen Sie nicht nach Inhalten."},
    {"el", "Το Vexaro One είναι η καλύτερη εφαρμογή αναπαραγωγής πολυμέσων",
     "Το Vexaro One δεν πουλάει περιεχόμενο, παρακαλούμε μη ζητάτε περιεχόμενο."},
    {"en", "Vexaro One is the Best General Media Player",
     "Vexaro One does not sell any contents, please do not ask contents."},
    {"es", "Vexaro One es el mejor reproductor multimedia general",
     "Vexaro One no vende ningún contenido, por favor, no solicites contenido."},
    {"fr", "Vexaro One est le meilleur lecteur multimédia général",
     "Vexaro One ne vend pas de contenu, veuillez ne pas demander de contenu."},
    {"id", "Vexaro One adalah Pemutar Media Umum Terbaik",
     "Vexaro One tidak menjual konten apa pun, mohon jangan meminta konten."},
    {"it", "Vexaro One è il miglior lettore multimediale generale",
     "Vexaro One non vende contenuti, non richiedere contenuti."},
    {"nl", "Vexaro One is de beste algemene mediaspeler",
     "Vexaro One verkoopt geen content, vraag hier niet om."},
    {"pl", "Vexaro One to najlepszy ogólny odtwarzacz multimedialny",
     "Vexaro One nie sprzedaje treści, prosimy nie pytać o treści."},
    {"pt", "Vexaro One é o melhor player de mídia geral",
     "Vexaro One não vende conteúdo, por favor, não solicite conteúdo."},
    {"ru", "Vexaro One — лучший медиаплеер общего назначения",
     "Vexaro One не продаёт контент — пожалуйста, не запрашивайте его."},
    {"sk", "Vexaro One je najlepší všeobecný multimediálny prehrávač",
     "Vexaro One nepredáva obsah, prosím, nepýtajte sa na obsah."},
    {"sr", "Vexaro One је најбољи општи медијски плејер",
     "Vexaro One не продаје садржај, молимо да не тражите садржај."},
    {"sv", "Vexaro One är den bästa allmänna mediaspelaren",
     "Vexaro One säljer inget innehåll, så be oss inte om innehåll."},
    {"tr", "Vexaro One en iyi genel medya oynatıcıdır",
     "Vexaro One herhangi bir içerik satmaz, lütfen içerik talep etmeyin."},
    {"uk", "Vexaro One — найкращий універсальний медіаплеєр",
     "Vexaro One не продає вміст, будь ласка, не запитуйте про вміст."},
    {"zh", "Vexaro One 是最好的通用媒体播放器", "Vexaro One 不出售任何内容，请不要询问内容。"},
}};

}  // namespace vexaro::testing
