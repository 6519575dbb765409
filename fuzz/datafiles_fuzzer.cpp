// libFuzzer entry: feeds every input to the readers of the picture list,
// the sound list and WAV files. Any outcome but data or an Exception (a
// crash, a sanitizer report, another exception type) is a finding.
#include "Exception.h"
#include "TDXImageList.h"
#include "TDXWaveList.h"
#include "TDataFileImages.h"
#include "TDataFileWav.h"
#include "TDataFileWaves.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    try {
        TDXImageList images;
        TDataFileImages::Decode(bytes, "fuzz.dxg", images);
        for (int i = 0; i < images.Count(); ++i)
            images.Items(i).Restore();
    } catch (const Exception&) {
    }
    try {
        TDXWaveList waves;
        TDataFileWaves::Decode(bytes, "fuzz.dxw", waves);
    } catch (const Exception&) {
    }
    try {
        TDXWaveList waves;
        TDataFileWav::Decode(bytes, "fuzz.wav", waves.Add());
    } catch (const Exception&) {
    }
    return 0;
}
