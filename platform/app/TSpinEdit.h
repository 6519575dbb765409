#pragma once

#include <QSpinBox>

// Number box with up/down arrows. MinValue == MaxValue (both 0 here) means no
// limit at all. Typing accepts digits, '+', '-' and the decimal separator and
// beeps at anything else; a text that is not a whole number reads as 0.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int Value() const;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& text) const override;
};
