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

}  // namespace vexaro
