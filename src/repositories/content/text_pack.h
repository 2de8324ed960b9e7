#pragma once

#include <QString>
#include <QVarLengthArray>

#include <string_view>

namespace vexaro {

// Decodes the UTF-8 texts of one catalogue item into one shared block: each field is a QString
// of its own that points into the block, and Qt counts the block's holders, so changing one
// field copies it first as with any shared string. An item then costs one allocation for its
// texts instead of one per text, which is most of a large list's memory. Only non-empty ASCII
// texts go into the block; any other text is decoded on its own, exactly as QString::fromUtf8.
class TextPack {
public:
    // `into` is set by finish(); the bytes must stay readable until then. A later add or
    // forget for the same field replaces this one, so the last value given wins.
    void add(std::string_view bytes, QString& into) {
        forget(into);
        if (bytes.empty() || !isAscii(bytes)) {
            into = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            return;
        }
        m_parts.append({bytes, &into});
        m_units += qsizetype(bytes.size()) + 1;  // each text ends in a zero, as QString's do
    }

    // Drops what add() has pending for `into` (the field is being set another way).
    void forget(QString& into) {
        for (qsizetype i = 0; i < m_parts.size(); ++i) {
            if (m_parts[i].into == &into) {
                m_units -= qsizetype(m_parts[i].bytes.size()) + 1;
                m_parts.remove(i);
                return;
            }
        }
    }

    void finish() {
        if (m_parts.isEmpty())
            return;
        QString block(m_units, Qt::Uninitialized);
        char16_t* at = reinterpret_cast<char16_t*>(block.data());
        QString::DataPointer& shared = block.data_ptr();
        for (const auto& [bytes, into] : m_parts) {
            char16_t* const start = at;
            for (const char c : bytes)
                *at++ = char16_t(static_cast<unsigned char>(c));
            *at++ = u'\0';
            shared.d_ptr()->ref();
            *into = QString(QString::DataPointer(shared.d_ptr(), start, qsizetype(bytes.size())));
        }
        m_parts.clear();
        m_units = 0;
    }

private:
    static bool isAscii(std::string_view bytes) {
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    struct Part {
        std::string_view bytes;
        QString* into;
    };
    QVarLengthArray<Part, 8> m_parts;
    qsizetype m_units = 0;
};

}  // namespace vexaro
