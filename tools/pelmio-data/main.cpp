// pelmio-data: makes the game's picture and sound lists (docs/data-files.md).
#include "DataPacker.h"
#include "Exception.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {
constexpr char Usage[] = "usage: pelmio-data --out-dir DIR\n"
                         "       pelmio-data pack-images FOLDER OUT.dxg\n"
                         "       pelmio-data pack-sounds FOLDER OUT.dxw\n";

int Run(const QStringList& args)
{
    if (args.size() == 2 && args[0] == "--out-dir")
        DataPacker::MakeDefaults(args[1]);
    else if (args.size() == 3 && args[0] == "pack-images")
        DataPacker::PackImages(args[1], args[2]);
    else if (args.size() == 3 && args[0] == "pack-sounds")
        DataPacker::PackSounds(args[1], args[2]);
    else {
        std::fputs(Usage, stderr);
        return 2;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // It runs during the build, where there may be no display: the pictures
    // are drawn into plain images without text, which needs no GUI.
    QCoreApplication app(argc, argv);
    try {
        return Run(app.arguments().mid(1));
    } catch (const Exception& e) {
        std::fprintf(stderr, "pelmio-data: %s\n", e.what());
        return 1;
    }
}
