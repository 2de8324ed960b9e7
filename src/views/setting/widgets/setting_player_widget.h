#pragma once

#include "views/setting/widgets/option_dialog.h"

class QLabel;
class QSlider;

namespace vexaro {

class CheckItem;
class StorageRepository;

// The built-in player: hardware ("0") or software ("1") decoding, kept in core "player-decoder"
// and handed to the media engine for the players made from then on; and the size limit, set with
// the slider (Left and Right on its row) and shown, which nothing uses or keeps.
class SettingPlayerWidget : public OptionDialog {
    Q_OBJECT

public:
    static constexpr char kDecoderKey[] = "player-decoder";

    explicit SettingPlayerWidget(StorageRepository* storage = nullptr, QWidget* parent = nullptr);

    const QString& decoder() const { return m_decoder; }
    QSlider* sizeSlider() const { return m_slider; }
    // The size limit of a slider step (eight steps from 0 to 100), as shown: its whole part.
    static int sizeLimitText(int step);
    void save();

    // The stored choice, "0" unless "1" is stored; applied to the engine at start-up too.
    static QString storedDecoder(const StorageRepository* storage);
    static void applyDecoder(const QString& decoder);

protected:
    void activateRow(int index) override;
    void otherKey(const kit::KeyPress& press) override;
    void onYes() override { save(); }
    void refresh() override;

private:
    StorageRepository* m_storage;
    QString m_decoder;
    std::vector<CheckItem*> m_items;
    QSlider* m_slider;
    QLabel* m_sizeText;
};

}  // namespace vexaro
