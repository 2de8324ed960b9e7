#pragma once

#include "media/mpv_library.h"

#include <QStringList>
#include <QVariant>

#include <vector>

namespace vexaro::media {

// Deep copy of an engine node: maps become QVariantMap, arrays QVariantList.
QVariant nodeToVariant(const mpv_node& node);
QVariant propertyToVariant(mpv_format format, const void* data);

// A node array of texts that stays valid as long as this object does.
class StringArrayNode {
public:
    explicit StringArrayNode(const QStringList& items);
    mpv_node* node() { return &m_node; }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<mpv_node> m_items;
    mpv_node_list m_list{};
    mpv_node m_node{};
};

}  // namespace vexaro::media
