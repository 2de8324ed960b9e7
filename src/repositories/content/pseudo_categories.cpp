/*
 * Builds category models and puts three fixed pseudo categories in front of a category list. The
 * given categories follow them in their original order.
 */
#include "repositories/content/pseudo_categories.h"

namespace vexaro {

CategoryModelPtr makeCategory(QString id, QString title) {
    auto category = std::make_shared<CategoryModel>();
    category->id = std::move(id);
    category->title = std::move(title);
    return category;
}

void insertPseudoCategories(QList<CategoryModelPtr>& categories, ContentsType type) {
    QList<CategoryModelPtr> front;
    front.reserve(3 + categories.size());
    if (type == ContentsType::movie)
        front.append(
            makeCategory(QStringLiteral("continue-watching"), QStringLiteral("Resume to Watch")));
    else
        front.append(makeCategory(QStringLiteral("recent"), QStringLiteral("Recently Viewed")));
    front.append(makeCategory(QStringLiteral("all"), QStringLiteral("ALL")));
    front.append(makeCategory(QStringLiteral("favorites"), QStringLiteral("Favorites")));
    // Moves the given categories in after the three pseudo ones. For example, two movie categories
    // become five entries: continue-watching, all, favorites, then the two.
    front.append(std::move(categories));
    categories = std::move(front);
}

}  // namespace vexaro
