// The pelmio-data tool packing a folder of the user's own pictures or
// sounds into a list the game reads.
#include "DataFileSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each test builds a folder of pictures or sounds, runs the pelmio-data program on it as a
// separate process and checks the exit code, the error text and the packed file. Good output is
// loaded back through the picture or wave list the fixture inherits, so packing is checked
// together with loading. Run replaces FErrors on each call, so a message has to be checked before
// the next run. The tests expect 0 for success, 1 for refused input and 2 for wrong arguments.
class PelmioDataTool : public DataFileTest
{
protected:
    // Runs the tool; returns its exit code and keeps what it wrote to stderr.
    int Run(const QStringList& args)
    {
        QProcess tool;
        tool.start(QDir(QCoreApplication::applicationDirPath()).filePath("pelmio-data"), args);
        EXPECT_TRUE(tool.waitForFinished(30000)) << "pelmio-data did not run";
        FErrors = QString::fromUtf8(tool.readAllStandardError());
        // A crash gives -1, which matches none of the exit codes the tests expect.
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    QString Folder(const QString& name)
    {
        QDir(FDir.path()).mkpath(name);
        return FDir.filePath(name);
    }
    void WritePictures(const QString& folder)
    {
        // The width tells the pictures apart: 7.png is 17 pixels wide. Sorting the names as text
        // would put 10.png before 2.png and fail the index check.
        for (int i = 0; i <= 18; ++i)
            Pixels(10 + i, 7, quint32(i)).save(QDir(folder).filePath(QString("%1.png").arg(i)));
        Pixels(140, 25, 99).save(QDir(folder).filePath("Name.bmp"));
    }
    // Into the subfolder "sounds" of the test's folder.
    void WriteSounds()
    {
        for (const char* name : {"conect", "open", "openOK", "openBAD", "selectOK", "selectBAD"})
            Write(QString("sounds/%1.wav").arg(name), MonoWav());
    }
    QString FErrors;
};

TEST_F(PelmioDataTool, PacksAFolderOfPicturesInIndexOrder)
{
    const QString folder = Folder("pictures");
    WritePictures(folder);
    const QString out = FDir.filePath("Mine.dxg");
    ASSERT_EQ(Run({"pack-images", folder, out}), 0) << qPrintable(FErrors);

    FImages.LoadFromFile(out);
    ASSERT_EQ(FImages.Count(), 20);
    // Both sides need one pixel format, since QImage's comparison also compares formats.
    for (int i = 0; i <= 18; ++i)
        EXPECT_EQ(FImages.Items(i).Picture.convertToFormat(QImage::Format_ARGB32),
                  Pixels(10 + i, 7, quint32(i)))
            << i;
    EXPECT_EQ(FImages.Find("Name").Picture.size(), QSize(140, 25));
}

TEST_F(PelmioDataTool, NamesTheMissingOrUnreadablePicture)
{
    const QString folder = Folder("pictures");
    WritePictures(folder);
    QFile::remove(QDir(folder).filePath("7.png"));
    EXPECT_EQ(Run({"pack-images", folder, FDir.filePath("x.dxg")}), 1);
    EXPECT_TRUE(FErrors.contains("Missing file \"7.png\"")) << qPrintable(FErrors);

    // With 7.png back in place the tool gets as far as 12.png, which has the right name but no
    // picture in it.
    Pixels(3, 3, 7).save(QDir(folder).filePath("7.png"));
    Write("pictures/12.png", "not a picture at all");
    EXPECT_EQ(Run({"pack-images", folder, FDir.filePath("x.dxg")}), 1);
    EXPECT_TRUE(FErrors.contains("Cannot read picture")) << qPrintable(FErrors);
    EXPECT_TRUE(FErrors.contains("12.png")) << qPrintable(FErrors);
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("x.dxg")));
}

TEST_F(PelmioDataTool, PacksAFolderOfWavFiles)
{
    const QString folder = Folder("sounds");
    WriteSounds();
    const QString out = FDir.filePath("mine.dxw");
    ASSERT_EQ(Run({"pack-sounds", folder, out}), 0) << qPrintable(FErrors);
    FWaves.LoadFromFile(out);
    ASSERT_EQ(FWaves.Count(), 6);
    EXPECT_EQ(FWaves.Find("selectBAD").Pcm, SomePcm);
}

TEST_F(PelmioDataTool, RefusesOtherEncodingsAndBadArguments)
{
    const QString folder = Folder("sounds");
    WriteSounds();
    // Replaces one good file with an 8-bit one, so the message has to name this file among six.
    Write("sounds/openBAD.wav",
          Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 8)) + Chunk("data", SomePcm)));
    EXPECT_EQ(Run({"pack-sounds", folder, FDir.filePath("x.dxw")}), 1);
    EXPECT_TRUE(FErrors.contains("openBAD.wav")) << qPrintable(FErrors);
    EXPECT_TRUE(FErrors.contains("only 16-bit PCM")) << qPrintable(FErrors);

    EXPECT_EQ(Run({"pack-sounds", folder}), 2);
    EXPECT_TRUE(FErrors.contains("usage:")) << qPrintable(FErrors);
}

} // namespace
