#pragma once

#include <QList>

#include "models/category_model.h"
#include "shared/utils/contents_type.h"

namespace vexaro {

// Puts the three lists every category column starts with in front of `categories`: resume (movies)
// or recently viewed (series, live), then all, then favourites.
void insertPseudoCategories(QList<CategoryModelPtr>& categories, ContentsType type);

CategoryModelPtr makeCategory(QString id, QString title);

}  // namespace vexaro
