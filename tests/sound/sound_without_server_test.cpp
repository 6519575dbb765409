// The sound device where no sound server is, or where it goes away. Each
// test runs in a child process of its own: Qt binds to a server only once.
#include "ChildProcesses.h"
#include "ModalCloser.h"
#include "PulseServer.h"
#include "SoundTestSupport.h"
#include "TDXSound.h"

#include <QAudioSink>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void PlayMore(TDXSound& sound)
{
    for (int i = 0; i < TDXSound::MaxVoices + 2; ++i)
        EXPECT_NO_THROW(sound.Play(Tone(300)));
}

TEST(SoundWithoutServer, StaysOffAndSilent)
{
    // A client without a server must not start one of its own.
    const QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("client.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly) && config.write("autospawn = no\n") > 0);
    config.close();
    if (!RunsInOwnProcess({{QStringLiteral("PULSE_SERVER"),
                            QStringLiteral("unix:") + dir.filePath(QStringLiteral("nobody"))},
                           {QStringLiteral("PULSE_CLIENTCONFIG"), config.fileName()}}))
        return;

    const ModalCloser boxes;
    TDXSound sound;
    EXPECT_NO_THROW(sound.Initialize());
    EXPECT_FALSE(sound.Initialized());

    PlayMore(sound);
    EXPECT_EQ(sound.VoiceCount(), 0);
    EXPECT_TRUE(sound.findChildren<QAudioSink*>().isEmpty());
    Pump(200);
    EXPECT_EQ(boxes.Errors + boxes.Messages, QStringList());
}

TEST(SoundWhenTheServerGoes, FallsSilentWithoutAWord)
{
    if (!PulseServer::Installed())
        GTEST_SKIP() << "pulseaudio is not installed; the setup script installs it";
    if (!RunsInOwnProcess({}))
        return;

    PulseServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    server.MakeDefaultForThisProcess();
    const ModalCloser boxes;
    TDXSound sound;
    sound.Initialize();
    ASSERT_TRUE(sound.Initialized());
    for (int i = 0; i < 3; ++i)
        sound.Play(Tone(5000));
    Pump(200);
    ASSERT_EQ(sound.VoiceCount(), 3);

    server.Kill();
    EXPECT_TRUE(WaitUntil([&] { return sound.VoiceCount() == 0; }))
        << "voices outlive their server";
    PlayMore(sound);
    EXPECT_LE(sound.VoiceCount(), TDXSound::MaxVoices);
    Pump(500);
    EXPECT_EQ(boxes.Errors + boxes.Messages, QStringList());
}

} // namespace
