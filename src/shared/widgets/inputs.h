#pragma once

#include "shared/theme/text_style.h"
#include "shared/widgets/tap_button.h"

#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace vexaro {

// The labelled text field of the playlist editor and the user-agent setting. The field itself
// is lineEdit(); every change of its text is textChanged (onChanged). Enter takes the focus away.
// The field holding the keyboard focus is framed in amber (red wins while it is invalid).
class NormalInputWidget : public QWidget {
    Q_OBJECT

public:
    NormalInputWidget(QString title, QString hint, qreal padding, bool valid, qreal height,
                      QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    void setTitle(const QString& title);
    QString title() const;
    void setValid(bool valid);
    bool valid() const { return m_valid; }
    QColor borderColor() const;

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    QLabel* m_title;
    Box* m_box;
    QLineEdit* m_edit;
    bool m_valid;
};

// The four-character PIN field: masked with "•", hint "****", at most 4 characters and no other
// filter. Enter takes the focus away and then reports the text (submitted, onSubmit).
class LockInputWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxLength = 4;

    LockInputWidget(bool dark, bool valid, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    void setValid(bool valid);
    bool valid() const { return m_valid; }
    QColor fillColor() const;
    QColor borderColor() const { return m_valid ? QColor(Qt::white) : QColor(0xFFF44336); }

signals:
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    bool m_dark;
    bool m_valid;
};

// A value with a copy button after it: the button puts the value on the clipboard and shows
// `toastText` as a toast unless it is "".
class CopyTextWidget : public QWidget {
    Q_OBJECT

public:
    CopyTextWidget(QString text, QString toastText, qreal gap, const TextStyle& textStyle,
                   QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QAbstractButton* copyButton() const { return m_button; }

private:
    QString m_text;
    QString m_toastText;
    QLabel* m_label;
    QAbstractButton* m_button;
};

}  // namespace vexaro
