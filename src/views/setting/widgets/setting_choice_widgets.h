#pragma once

#include "views/setting/widgets/option_dialog.h"

#include <QStringList>

#include <functional>

class QScrollArea;

namespace vexaro {

class CheckItem;
class StorageRepository;

// The time format: "12-hour" or "24-hour" in core "time-format" ("12-hour" when empty).
class SettingTimeWidget : public OptionDialog {
    Q_OBJECT

public:
    explicit SettingTimeWidget(StorageRepository* storage = nullptr, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    // The row a stored value opens on: 0 for "12-hour" (and empty), 1 for any other text.
    static int rowOf(const QString& stored);

protected:
    void activateRow(int index) override;
    void onYes() override;
    void refresh() override;

private:
    StorageRepository* m_storage;
    QString m_value;
};

// The catalogue refresh period in days: "0", "1" or "2" in core "content-update-period".
class SettingAutomaticWidget : public OptionDialog {
    Q_OBJECT

public:
    explicit SettingAutomaticWidget(StorageRepository* storage = nullptr,
                                    QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    // The row a stored value opens on: its number when it is 0, 1 or 2, else 1.
    static int rowOf(const QString& stored);

protected:
    void activateRow(int index) override;
    void onYes() override;
    void refresh() override;

private:
    void setPeriod();

    StorageRepository* m_storage;
    QString m_value;
};

// The interface language, one of the twenty. YES sends it to the localisation holder, closes the
// dialog and then runs `onSelected`.
class SettingLanguageWidget : public OptionDialog {
    Q_OBJECT

public:
    struct Language {
        const char* name;
        const char* code;
    };
    static const std::vector<Language>& languages();
    // The row of a stored code, compared ignoring case; -1 when it is none of the twenty.
    static int rowOf(const QString& stored);

    explicit SettingLanguageWidget(std::function<void()> onSelected,
                                   StorageRepository* storage = nullptr, QWidget* parent = nullptr);

    int checkedIndex() const { return m_checked; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The first row shown at the top of the list.
    int topRow() const;

protected:
    void activateRow(int index) override;
    void onYes() override;
    void refresh() override;
    int firstIndex() const override { return 0; }
    void showEvent(QShowEvent* event) override;

private:
    void selectLanguage();
    void scrollToRow(int row, int durationMs);

    std::function<void()> m_onSelected;
    StorageRepository* m_storage;
    QScrollArea* m_scroll;
    std::vector<CheckItem*> m_items;
    int m_checked = -1;
    bool m_scrolledOnce = false;
};

}  // namespace vexaro
