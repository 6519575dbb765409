// The application object: its title and the error box.
#include "Exception.h"
#include "ModalCloser.h"
#include "TApplication.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ApplicationTest, TheTitleComesFromTheExecutableName)
{
    // The name set here outlives the test, so the old one is put back at the end.
    const QString saved = Application()->ExeName();
    const struct
    {
        const char* path;
        // The folders and everything from the first dot on are cut off. The first letter keeps its
        // case and the rest become small: PELMIO.v2.exe gives Pelmio, pELMIO gives pelmio.
        const char* title;
    } cases[] = {
        {"/opt/games/pelmio", "pelmio"},
        {"/opt/games/Pelmio.exe", "Pelmio"},
        {"/x/PELMIO.v2.exe", "Pelmio"},
        {"/x/pELMIO", "pelmio"},
    };
    for (const auto& c : cases) {
        Application()->SetExeName(QString::fromLatin1(c.path));
        EXPECT_EQ(Application()->Title(), QString::fromLatin1(c.title)) << c.path;
    }
    Application()->SetExeName(saved);
}

TEST(ApplicationTest, TheErrorBoxAddsAFullStopAfterLaterCharacters)
{
    const struct
    {
        const char* message;
        // The full stop is added only if the last character sorts after '.', code 46: the digit 7
        // is 55 and gets one, the dash is 45 and does not.
        const char* shown;
    } cases[] = {
        {"Wave 'open' not found", "Wave 'open' not found."},
        {"quoted 'x'", "quoted 'x'"}, // the quote comes before '.'
        {"ends in a digit 7", "ends in a digit 7."},
        {"not connected now.", "not connected now."},
        {"ends in a dash -", "ends in a dash -"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::ErrorText(QString::fromUtf8(c.message)),
                  QString::fromUtf8(c.shown));
}

TEST(ApplicationTest, AnErrorEscapingAnEventIsShownAndTheLoopGoesOn)
{
    ModalCloser boxes;
    QObject receiver;
    int after = 0;
    QTimer::singleShot(0, &receiver, [] { throw Exception(QStringLiteral("Boom")); });
    // Falls due after the throw but within the same wait, so it counts only if the loop outlives
    // the exception.
    QTimer::singleShot(5, &receiver, [&] { ++after; });
    QTest::qWait(50);
    EXPECT_EQ(boxes.Errors, QStringList{QStringLiteral("Boom.")});
    EXPECT_EQ(after, 1);
}
