// The port box: a number box without limits that keeps what was typed.
#include "TSpinEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <limits>

namespace {

// Lifts two protected members of the spin box into public view: the line edit, to empty it, and
// the style option, to find the arrows.
class ProbeSpinEdit : public TSpinEdit
{
public:
    using TSpinEdit::initStyleOption;
    using TSpinEdit::lineEdit;
};

class SpinEditTest : public ::testing::Test
{
protected:
    // The C locale fixes the decimal separator as a point whatever the machine uses, and the fixed
    // size gives the style room to place the arrows.
    void SetUp() override
    {
        box.setLocale(QLocale::c());
        box.resize(113, 23);
        box.show();
    }

    // The events are sent, not posted, so the box has handled both by the time this returns.
    void Key(int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&box, &release);
    }

    // Typing into an emptied box, one key press per character.
    void Type(const QString& text)
    {
        // Qt's key codes for letters are those of the capitals, so "x" goes out as the key X with
        // the text "x".
        box.lineEdit()->clear();
        for (const QChar c : text)
            Key(c.toUpper().unicode(), QString(c));
    }

    // Asks the style where the arrow lies, so the click lands on it under any style that draws
    // one.
    void ClickArrow(QStyle::SubControl arrow)
    {
        QStyleOptionSpinBox option;
        box.initStyleOption(&option);
        const QPointF at =
            box.style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, &box).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &press);
        // The release matters too: a spin box goes on stepping while an arrow is held down.
        QMouseEvent release(QEvent::MouseButtonRelease, at, box.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &release);
    }

    ProbeSpinEdit box;
};

// A plain QSpinBox runs from 0 to 99, so the wide range has to come from TSpinEdit.
TEST_F(SpinEditTest, StartsAtZeroWithoutLimits)
{
    EXPECT_EQ(box.text(), "0");
    EXPECT_EQ(box.Value(), 0);
    EXPECT_EQ(box.minimum(), std::numeric_limits<int>::min());
    EXPECT_EQ(box.maximum(), std::numeric_limits<int>::max());
}

// Two separate rules are checked. Characters that cannot belong to a number are dropped as they
// are typed, so "12a3" shows "123". What is left stays visible even if it is no whole number, and
// then Value() is 0, as for "1.5" or for 2147483648, one above the largest int.
TEST_F(SpinEditTest, TypingKeepsAllowedCharactersAndReadsWholeNumbersOnly)
{
    const struct
    {
        const char* typed;
        const char* shown;
        int value;
    } cases[] = {
        {"8080", "8080", 8080}, {"65536", "65536", 65536},
        {"-5", "-5", -5},       {"+7", "+7", 7},
        {"007", "007", 7},      {"-", "-", 0},
        {"+", "+", 0},          {"1.5", "1.5", 0},
        {"--1", "--1", 0},      {"2147483648", "2147483648", 0}, // no 32-bit whole number
        {"12a3", "123", 123},   {"4 2", "42", 42},
        {"x,y", "", 0},         {"6e2", "62", 62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_EQ(box.text(), c.shown);
        EXPECT_EQ(box.Value(), c.value);
    }
}

TEST_F(SpinEditTest, ValueReadsTheTextNotTheSpinBoxValue)
{
    // Without keyboard tracking the spin box takes the text over only on
    // Enter or on leaving the box; Value() must not wait for that.
    box.setKeyboardTracking(false);
    Type("42");
    // The inherited value() still holds the starting 0, while Value() already gives the 42 on
    // display.
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(box.Value(), 42);
}

// With a decimal comma the point is the character dropped, so "1,5.2" becomes "1,52". That is no
// whole number and reads as 0.
TEST_F(SpinEditTest, DecimalSeparatorFollowsTheLocale)
{
    box.setLocale(QLocale(QLocale::Latvian, QLocale::Latvia));
    ASSERT_EQ(box.locale().decimalPoint(), ",");
    Type("1,5.2");
    EXPECT_EQ(box.text(), "1,52");
    EXPECT_EQ(box.Value(), 0);
}

TEST_F(SpinEditTest, LeavingTheBoxKeepsTheTypedText)
{
    for (const char* typed : {"-", "1.5", "+3", ""}) {
        SCOPED_TRACE(typed);
        Type(typed);
        // Enter and losing the focus are the moments when a spin box normally tidies its text,
        // turning "+3" into "3" or filling an empty box again.
        Key(Qt::Key_Return);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &out);
        EXPECT_EQ(box.text(), typed);
    }
}

TEST_F(SpinEditTest, ArrowsAndKeysStepByOneWithoutLimits)
{
    const struct
    {
        const char* how;
        int from;
        int to;
    } cases[] = {
        {"up arrow", 65535, 65536}, {"down arrow", 0, -1}, {"up key", 65535, 65536},
        {"down key", 0, -1},        {"up key", -1, 0},     {"down arrow", -65536, -65537},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how << " from " << c.from);
        Type(QString::number(c.from));
        const QString how = c.how;
        if (how == "up arrow")
            ClickArrow(QStyle::SC_SpinBoxUp);
        else if (how == "down arrow")
            ClickArrow(QStyle::SC_SpinBoxDown);
        else
            Key(how == "up key" ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(box.Value(), c.to);
        EXPECT_EQ(box.text(), QString::number(c.to));
    }
}

// "1.5" counts as 0, so one step up gives 1 and replaces the typed text. It is neither rounded nor
// raised to 2.5.
TEST_F(SpinEditTest, StepFromTextThatIsNoNumberStartsAtZero)
{
    Type("1.5");
    Key(Qt::Key_Up);
    EXPECT_EQ(box.text(), "1");
    EXPECT_EQ(box.Value(), 1);
}

} // namespace
