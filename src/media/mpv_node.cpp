/*
 * Converts libmpv's tagged node values and raw property payloads into QVariant trees, and builds a
 * string-array node from a QStringList to pass to the engine. nodeToVariant recurses through
 * arrays and maps. propertyToVariant dispatches on the payload's format and hands node payloads to
 * nodeToVariant. StringArrayNode owns the UTF-8 bytes and the node storage that its pointers refer
 * to.
 */
#include "media/mpv_node.h"

namespace vexaro::media {

QVariant nodeToVariant(const mpv_node& node) {
    switch (node.format) {
    // Text is copied into a QString, so the result stays valid after the caller frees the node's
    // contents.
    case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG: return bool(node.u.flag);
    case MPV_FORMAT_INT64: return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE: return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(nodeToVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]),
                       nodeToVariant(node.u.list->values[i]));
        return map;
    }
    // Other formats, such as MPV_FORMAT_NONE, become an invalid QVariant.
    default: return {};
    }
}

QVariant propertyToVariant(mpv_format format, const void* data) {
    if (!data)
        return {};
    switch (format) {
    case MPV_FORMAT_FLAG: return bool(*static_cast<const int*>(data));
    case MPV_FORMAT_DOUBLE: return *static_cast<const double*>(data);
    case MPV_FORMAT_INT64: return qint64(*static_cast<const int64_t*>(data));
    // A string payload is a pointer to the char*, hence the double dereference.
    case MPV_FORMAT_STRING: return QString::fromUtf8(*static_cast<char* const*>(data));
    case MPV_FORMAT_NODE: return nodeToVariant(*static_cast<const mpv_node*>(data));
    default: return {};
    }
}

StringArrayNode::StringArrayNode(const QStringList& items) {
    m_bytes.reserve(items.size());
    for (const QString& s : items)
        m_bytes.push_back(s.toUtf8());
    m_items.resize(m_bytes.size());
    // Pointers are taken only after every QByteArray has been pushed, so no later push can move
    // the buffers they point into.
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        m_items[i].format = MPV_FORMAT_STRING;
        m_items[i].u.string = m_bytes[i].data();
    }
    m_list.num = int(m_items.size());
    m_list.values = m_items.empty() ? nullptr : m_items.data();
    m_list.keys = nullptr;
    m_node.format = MPV_FORMAT_NODE_ARRAY;
    // m_node points at this object's own members, so a copy would still point into the original's
    // storage.
    m_node.u.list = &m_list;
}

}  // namespace vexaro::media
