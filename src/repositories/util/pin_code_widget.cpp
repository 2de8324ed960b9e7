/*
 * Builds the PIN prompt as one column: the lock input, a hidden wrong-PIN line and a confirm
 * button. Enter in the field and a button click both lead to submit, which compares the text with
 * the PIN read once in the constructor.
 */
#include "repositories/util/pin_code_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

PinCodeWidget::PinCodeWidget(const UtilRepository& util, std::function<void()> onSuccess, QWidget* parent)
    : QWidget(parent), m_pin(util.getLockCode()), m_onSuccess(std::move(onSuccess)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_input = new LockInputWidget(true, true, this);
    column->addWidget(m_input);

    m_wrong = new QLabel(this);
    // Plain text, so nothing in the catalogue message is read as rich text.
    m_wrong->setTextFormat(Qt::PlainText);
    m_wrong->setAlignment(Qt::AlignCenter);
    AppFonts::textDarkTheme().bodyMedium.withColor(QColor(0xFFF44336)).applyTo(*m_wrong);
    // Without a catalogue the line stays empty.
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_wrong->setText(l->password_not_match());
    m_wrong->setVisible(false);
    column->addWidget(m_wrong);

    NormalBtn::Params ok;
    ok.trailingIcon = char16_t(0xe5ca);  // check
    ok.width = 120;
    ok.color = QColor(0xFF7000E1);
    auto* button = new NormalBtn(ok, this);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_input, &LockInputWidget::submitted, this, &PinCodeWidget::submit);
    connect(button, &QAbstractButton::clicked, this, [this] { submit(m_input->lineEdit()->text()); });
    // Focus is set once the event loop runs, after the widget is shown; the QPointer skips this if
    // the field has been deleted by then.
    QTimer::singleShot(0, m_input->lineEdit(), [edit = QPointer(m_input->lineEdit())] {
        if (edit)
            edit->setFocus();
    });
}

bool PinCodeWidget::wrongShown() const { return !m_wrong->isHidden(); }

void PinCodeWidget::submit(const QString& text) {
    if (text != m_pin) {
        // A wrong PIN clears the field for the next try and keeps the dialog open.
        m_input->lineEdit()->clear();
        m_wrong->setVisible(true);
        m_input->lineEdit()->setFocus();
        return;
    }
    // The callback is copied before the overlay finishes, and only this local copy is called
    // afterwards.
    auto onSuccess = m_onSuccess;
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();  // deletes this widget later; nothing below touches it
    if (onSuccess)
        onSuccess();
}

}  // namespace vexaro
