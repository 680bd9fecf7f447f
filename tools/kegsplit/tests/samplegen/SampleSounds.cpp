// Sounds: short 8-bit mono WAV files, a rising tone for every kegnum that has a name.
#include <cmath>
#include <numbers>

#include "SampleArchive.h"

namespace sample
{
using kegtest::ByteWriter;
using kegtest::Bytes;
using kegtest::KegBuilder;

namespace
{
Bytes MakeWav(int number)
{
    constexpr uint32_t Rate = 11025;
    // Samples is 11025 / 10 = 1102, so each tone lasts about a tenth of a second.
    constexpr uint32_t Samples = Rate / 10;
    // The pitch rises a semitone per number from 220 Hz and wraps every 36 numbers; for example,
    // number 12 gives 440 Hz.
    const double frequency = 220.0 * std::pow(2.0, (number % 36) / 12.0);

    ByteWriter wav(true);
    // The RIFF size counts everything after its own field: 4 bytes of "WAVE", 24 of the fmt chunk,
    // 8 of the data header and Samples bytes, hence 36 + Samples.
    wav.bytes("RIFF", 4).u32(36 + Samples).bytes("WAVE", 4);
    wav.bytes("fmt ", 4).u32(16).u16(1).u16(1).u32(Rate).u32(Rate).u16(1).u16(8);
    wav.bytes("data", 4).u32(Samples);
    for (uint32_t i = 0; i < Samples; ++i)
    {
        const double fade = 1.0 - double(i) / Samples;
        const double v = std::sin(2.0 * std::numbers::pi * frequency * i / Rate) * fade;
        // 8-bit WAV samples are unsigned with silence at 128, so an amplitude of 100 keeps values
        // between 28 and 228.
        wav.u8(uint8_t(128 + std::lround(v * 100.0)));
    }
    return wav.take();
}
}

void AddSounds(KegBuilder& keg, const ContentTables& tables)
{
    constexpr uint32_t SoundType = 5;
    keg.group(SoundType, 1);
    for (uint32_t kegnum = 1; kegnum < tables.soundNames.size(); ++kegnum)
    {
        // Every fourth kegnum is stored packed and the rest raw.
        if (kegnum % 4 == 0)
            keg.packed(MakeWav(int(kegnum)));
        else
            keg.raw(MakeWav(int(kegnum)));
    }
}
}
