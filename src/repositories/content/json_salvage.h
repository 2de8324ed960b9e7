#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>
#include <string_view>

namespace vexaro {

// The list under one key of an answer that a document reader refused, cut into its elements so
// that each can be read on its own and a bad one costs only itself. Only quotes and brackets are
// followed (iteratively, however deep); what an element holds is left to its own reading.
struct SalvagedList {
    bool found = false;  // the key holds a list (the last such key, as a document reader takes it)
    QList<QByteArrayView> elements;  // views into the text, blank ones left out
};
// Nothing when the text is no object whose quotes and brackets pair up (cut short, say): there
// is no telling then where its elements end. Linear in the size of the text.
std::optional<SalvagedList> salvageList(QByteArrayView json, std::string_view key);

// The elements of one JSON object or list cut out by the same rules: a list's items, or an
// object's members, each with its key as written (quotes and escapes included). Blank elements
// are left out; a member without a colon has an empty value. Nothing when the text is not one
// object or list whose quotes and brackets pair up. Linear in the size of the text.
struct SalvagedElements {
    bool isObject = false;
    struct Element {
        QByteArrayView key;  // empty in a list
        QByteArrayView value;
    };
    QList<Element> elements;
};
std::optional<SalvagedElements> salvageElements(QByteArrayView json);

}  // namespace vexaro
