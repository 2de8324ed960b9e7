#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QSlider;

namespace vexaro {

class PlayerRepository;
class StorageRepository;
class SwitchButton;

// How the players draw subtitles: on or off, the size (20 to 100 in steps of 10), the text and
// background colours, with a preview that follows every change. YES stores the four values; the
// players read them when they open.
class SettingSubtitleWidget : public QWidget {
    Q_OBJECT

public:
    SettingSubtitleWidget(StorageRepository* storage = nullptr, PlayerRepository* player = nullptr,
                          QWidget* parent = nullptr);

    // The stored texts: "40.0" for a size, the 32-bit ARGB value in decimal for a colour.
    static QString sizeText(double size);
    static QString colorText(QColor color);
    // A picked colour takes the alpha of the colour it replaces.
    static QColor withAlphaOf(QColor picked, QColor before);

    bool enabled() const { return m_enabled; }
    double size() const { return m_size; }
    QColor textColor() const { return m_textColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QLabel* preview() const { return m_preview; }
    QSlider* sizeSlider() const { return m_slider; }
    SwitchButton* enabledSwitch() const { return m_switch; }

    // Takes a colour from the picker (text colour when `isTextColor`).
    void takeColor(bool isTextColor, QColor picked);
    void pickColor(bool isTextColor);
    void onSave();

private:
    QWidget* colorPickBtn(bool isTextColor);
    void refresh();

    StorageRepository* m_storage;
    bool m_enabled = true;
    double m_size = 40;
    QColor m_textColor;
    QColor m_backgroundColor;
    SwitchButton* m_switch;
    QSlider* m_slider;
    QLabel* m_sizeText;
    QLabel* m_preview;
    QWidget* m_textSwatch = nullptr;
    QWidget* m_backgroundSwatch = nullptr;
};

}  // namespace vexaro
