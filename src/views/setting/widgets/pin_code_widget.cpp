/*
 * Builds the parental PIN prompt from an input field, a line for errors and waits, and YES and
 * CANCEL buttons, and checks the typed text against the lock code read once in the constructor.
 * The field's submitted signal and YES both end in submit. submit first asks PinAttempts about a
 * running wait, then compares the text, counts the failure or success, and on success finishes the
 * enclosing overlay before running the stored callback. A one-second timer drives showWait, which
 * rewrites the line with the time left and stops itself when the wait ends. m_attempts may stay
 * null, and each use checks it.
 */
#include "views/setting/widgets/pin_code_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/util/pin_attempts.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

const QString PinCodeWidget::kWrongText = QStringLiteral("Please Introduce Correct PIN");

// ----- PinCodeWidget -------------------------------------------------------------------------

PinCodeWidget::PinCodeWidget(std::function<void()> onSuccess, const UtilRepository* util,
                             QWidget* parent)
    : QWidget(parent), m_onSuccess(std::move(onSuccess)) {
    // When no repository is given and the shared instance is also null, the lock code stays empty
    // and m_attempts stays null, so every PIN is refused and no wait ever applies.
    if (!util)
        util = UtilRepository::instance();
    if (util) {
        m_lockCode = util->getLockCode();
        m_attempts = &util->pinAttempts();
    }

    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_input = new LockInputWidget(true, true, this);
    m_input->setObjectName(QStringLiteral("pinInput"));
    column->addWidget(m_input);
    column->addSpacing(5);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("pinErrorLine"));
    m_line->setTextFormat(Qt::PlainText);
    theme.bodySmall.withColor(QColor(0xFFF44336)).applyTo(*m_line);
    // Two lines: the wait reads whole in every language.
    m_line->setWordWrap(true);
    // Room for two lines of the current font plus 2 px, at least 20; a line spacing of 15 gives 2
    // * 15 + 2 = 32.
    m_line->setFixedHeight(std::max(20, 2 * QFontMetrics(m_line->font()).lineSpacing() + 2));
    column->addWidget(m_line);
    column->addStretch(1);

    NormalBtn::Params p = NormalBtn::dialogParams(150);
    p.textStyle.reset();  // the PIN dialogs keep the button's own titleMedium
    auto [yes, cancel] = NormalBtn::makeYesCancel(p, this);
    auto* row = new QHBoxLayout();
    row->addWidget(yes);
    row->addStretch(1);
    row->addWidget(cancel);
    column->addLayout(row);

    connect(m_input, &LockInputWidget::submitted, this, &PinCodeWidget::submit);
    connect(yes, &QAbstractButton::clicked, this, &PinCodeWidget::checkPin);
    // Cancel only dismisses the enclosing overlay, if there is one; nothing is counted or stored.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
            overlay->dismiss();
    });
    // Fires once a second while a wait runs, so the line counts down.
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &PinCodeWidget::showWait);

    // After the first frame the field takes the focus.
    QTimer::singleShot(0, this, [edit = QPointer(m_input->lineEdit())] {
        // The guarded pointer skips the call if the field was deleted before the event loop ran
        // the timer.
        if (edit)
            edit->setFocus();
    });
    // A wait left by earlier failures is shown at once and starts the countdown.
    if (m_attempts && m_attempts->waitLeftMs() > 0)
        showWait();
}

bool PinCodeWidget::wrongShown() const { return m_wrongShown; }

QString PinCodeWidget::lineText() const { return m_line->text(); }

void PinCodeWidget::checkPin() { submit(m_input->lineEdit()->text()); }

void PinCodeWidget::showWait() {
    const qint64 left = m_attempts ? m_attempts->waitLeftMs() : 0;
    // When the wait is over the timer stops and the line returns to the wrong-PIN text, or to
    // empty if no wrong PIN was entered in this widget.
    if (left <= 0) {
        m_countdown.stop();
        m_line->setText(m_wrongShown ? kWrongText : QString());
        return;
    }
    m_line->setText(PinAttempts::waitText(AppLocalizations::of(this), left));
    // The isActive check keeps a repeated submit from restarting the interval.
    if (!m_countdown.isActive())
        m_countdown.start();
}

void PinCodeWidget::refocus() {
    // Enter took the focus from the field; it holds the keyboard again for the next try.
    m_input->lineEdit()->clear();
    m_input->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PinCodeWidget::submit(const QString& text) {
    // During a wait nothing is compared or counted; the field is emptied and the wait text
    // refreshed.
    if (m_attempts && m_attempts->waitLeftMs() > 0) {
        refocus();
        showWait();
        return;
    }
    // Compared exactly as typed; an empty text never matches, not even an empty lock code.
    if (text.isEmpty() || text != m_lockCode) {
        // An empty submit shows the wrong text but is not counted as a failure.
        if (!text.isEmpty() && m_attempts)
            m_attempts->failed();
        refocus();
        m_wrongShown = true;
        m_line->setText(kWrongText);
        // failed() may have started a wait; showWait then replaces the wrong text with it and
        // starts the countdown.
        if (m_attempts && m_attempts->waitLeftMs() > 0)
            showWait();
        return;
    }
    if (m_attempts)
        m_attempts->succeeded();
    // Copied into a local before the overlay is finished, so the call below needs no member of
    // this widget.
    auto onSuccess = m_onSuccess;
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();  // deletes this widget later; nothing below touches it
    if (onSuccess)
        onSuccess();
}

}  // namespace vexaro
