#pragma once

#include <QLabel>
#include <QString>

namespace vexaro {

// One line: the label, " : " and APP_VERSION, in the title-medium style, white at 54 %, with
// 20 px free below it.
class AppVersionWidget : public QLabel {
    Q_OBJECT

public:
    explicit AppVersionWidget(QString label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    static QString lineText(const QString& label);

private:
    QString m_label;
};

}  // namespace vexaro
