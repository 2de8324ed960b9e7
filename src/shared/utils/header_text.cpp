#include "shared/utils/header_text.h"

namespace vexaro {

QString HeaderText::clean(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Cc covers C0, DEL and C1; line and paragraph separators end lines in some stacks too.
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line ||
            cat == QChar::Separator_Paragraph)
            continue;
        out.append(c);
    }
    return out;
}

}  // namespace vexaro
