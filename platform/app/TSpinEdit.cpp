#include "TSpinEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    // No limits: any whole number can be typed or stepped to, and a port
    // above 65535 or below 0 is the session's business, not the box's.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setSingleStep(1);
    setValue(0);
    // The value was 0 before, so setValue wrote nothing; the box still has
    // to show it.
    lineEdit()->setText(QStringLiteral("0"));
}

int TSpinEdit::Value() const
{
    // The text is the value: whatever the box shows now, not what the spin
    // box last made of it.
    return valueFromText(text());
}

QValidator::State TSpinEdit::validate(QString& text, int& pos) const
{
    Q_UNUSED(pos);
    const QString separator = locale().decimalPoint();
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             c == QLatin1Char('+') || c == QLatin1Char('-') ||
                             separator.contains(c);
        if (!allowed) {
            // The line edit drops the key or the paste; the beep says so.
            QApplication::beep();
            return QValidator::Invalid;
        }
    }
    // Every text of these characters is kept as typed, "-" and "1.5"
    // included: they read as 0 rather than being corrected.
    return QValidator::Acceptable;
}

int TSpinEdit::valueFromText(const QString& text) const
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString TSpinEdit::textFromValue(int value) const
{
    // When the spin box re-reads the text (on leaving the box, on Enter) it
    // writes the value back; a text that already means that value stays as
    // the user left it. A step changes the value and so writes the number.
    const QString current = lineEdit()->text();
    if (valueFromText(current) == value)
        return current;
    return QString::number(value);
}

void TSpinEdit::fixup(QString& text) const
{
    // Nothing to repair: every text that gets in reads as a number or as 0.
    Q_UNUSED(text);
}
