#pragma once

#include "models/category_model.h"
#include "shared/utils/contents_type.h"
#include "shared/widgets/tap_button.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vexaro {

class ContentBloc;
class EpisodsBloc;
class IconBtn1;
class MarqueeLabel;
class UtilRepository;
struct ContentState;

// A category row of the live, movie and series lists: the label (special ids get their
// catalogue text) and how many items of the type belong to it in the whole ContentState list.
// A tap on an adult-named category asks for the parental PIN first; clicked() fires only then.
class CategoryItem : public TapButton {
    Q_OBJECT

public:
    CategoryItem(CategoryModelPtr category, ContentsType contentType, bool selected,
                 QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // Reads the state holder again (the parent's rebuild).
    void refresh();

    QString label() const;
    int count() const;
    MarqueeLabel* labelView() const { return m_label; }
    QColor fillColor() const;

    // The label and the count for a category over a state, as the row shows them.
    static QString labelFor(const CategoryModel& category, const QObject* context);
    static int countFor(const CategoryModel& category, ContentsType type,
                        const ContentState& state);

signals:
    // onTap: after the PIN for adult names.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void onClicked();

    CategoryModelPtr m_category;
    ContentsType m_type;
    bool m_selected;
    MarqueeLabel* m_label;
    QLabel* m_count;
};

// The search box that feeds the catalogue holders, or its caller's callback.
class SearchView : public QWidget {
    Q_OBJECT

public:
    struct Params {
        ContentsType contentType = ContentsType::none;
        bool isMain = true;
        bool leadingIcon = true;
        QString hint;         // "" shows the message `search`
        QString initialText;  // with onSearch: the text the box starts with
        std::function<void(const QString&)>
            onSearch;  // when set, gets the text instead of a holder
        bool rounded = true;
    };

    explicit SearchView(Params params, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }
    QWidget* searchIcon() const { return m_searchIcon; }
    const Params& params() const { return m_params; }

    // The one way text leaves the box.
    void search(const QString& text);
    // Enter: hands the keyboard back to the page (`submitted` lets the page choose where).
    void submit();

signals:
    void submitted();

public:
    void retranslate();
    // A hint of the caller's ("" shows the message `search`), for a language change.
    void setHint(const QString& hint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void start();
    ContentBloc* contentBloc() const;
    EpisodsBloc* episodsBloc() const;

    Params m_params;
    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    QWidget* m_searchIcon;
    bool m_started = false;
};

// A page header: the back icon (amber while the pointer is on it) and the title.
class HeaderView : public QWidget {
    Q_OBJECT

public:
    HeaderView(QString title, qreal bottomPadding, qreal topPadding, qreal leftPadding,
               QWidget* parent = nullptr);

    void setTitle(const QString& title);
    IconBtn1* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }

signals:
    void back();

private:
    IconBtn1* m_back;
    QLabel* m_title;
};

// The badges over a poster: the rating and the favourite heart.
class LikedWatchdWidget : public QWidget {
    Q_OBJECT

public:
    LikedWatchdWidget(bool liked, QString rating, qreal margin, bool showRating,
                      QWidget* parent = nullptr);

    // `rating` as a number with one digit after the point (half up); "0.0" when it is no number.
    static QString ratingText(const QString& rating);

    QRectF ratingRect() const;  // empty when not shown
    QRectF heartRect() const;   // empty when not liked

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_liked;
    QString m_rating;
    qreal m_margin;
    bool m_showRating;
};

}  // namespace vexaro
