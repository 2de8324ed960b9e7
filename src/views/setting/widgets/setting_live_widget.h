#pragma once

#include "views/setting/widgets/option_dialog.h"

class QLabel;

namespace vexaro {

class CheckItem;
class StorageRepository;
class SwitchButton;

// Live options: the stream format (rows 0 to 2: default, MPEG-TS, HLS), the channel order (rows
// 3 to 5: default, A-Z, Z-A), and the auto-play and archive-mark switches, which the keys do not
// reach. YES stores all four and sets the two app-wide flags at once.
class SettingLiveWidget : public OptionDialog {
    Q_OBJECT

public:
    static const QStringList& sortValues();  // "default", "a-z", "z-a"

    explicit SettingLiveWidget(StorageRepository* storage = nullptr, QWidget* parent = nullptr);

    const QString& streamFormat() const { return m_streamFormat; }
    const QString& sortValue() const { return m_sort; }
    SwitchButton* autoPlaySwitch() const { return m_autoPlay; }
    SwitchButton* archiveSwitch() const { return m_archive; }
    void save();

protected:
    void activateRow(int index) override;
    void onYes() override { save(); }
    void refresh() override;

private:
    StorageRepository* m_storage;
    QString m_streamFormat;
    QString m_sort;
    std::vector<CheckItem*> m_items;
    SwitchButton* m_autoPlay;
    SwitchButton* m_archive;
};

}  // namespace vexaro
