// pxarpack against the cost of its libraries and against two other DXT5 compressors.
//
// Input: kegsplit's output arranged into a scan tree by pxar_scan_tree.py, plus generated
// high-resolution textures (opaque RGBA PNGs, power-of-two squares of 256 to 2048 pixels,
// about 50 megapixels at full size). The floor, timed in this process: libspng decoding
// every PNG, then stb_dxt (high quality) over exactly the level chains pxarpack compressed,
// prepared untimed with the engine's own crop and mip code; its blocks must equal the
// archive's data byte for byte. On the high-resolution textures alone: ImageMagick (at its
// defaults and on one thread) and nvcompress -bc3 / -bc3 -fast, with level-0 RGB PSNR
// against the sources through the independent reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Measure.h"

struct PxarSettings
{
    int runs = 3;
    std::string pxarpack;
    bool keepOutputs = false;
};

struct PxarFigures
{
    std::string label;
    CostMedians pxarpack, floor;
    CostMedians hiresPxarpack, magick, magickOneThread, nvcompress, nvcompressFast;
    // Paired ratios (see PairedRatio): pxarpack / floor, and each other tool / pxarpack on
    // the high-resolution set.
    CostMedians ratio, magickRatio, magickOneThreadRatio, nvcompressFastRatio;
    uint64_t entries = 0, archiveBytes = 0, sourcePixels = 0;
    uint64_t hiresTextures = 0, hiresPixels = 0;
    uint64_t largestSourcePixels = 0, tableBytes = 0;
    double usageRssKiB = 0.0;  // pxarpack printing its usage line: the program alone
    double psnrPxarpack = 0.0, psnrMagick = 0.0, psnrNvcompress = 0.0, psnrNvcompressFast = 0.0;
    bool withPsnr = false;
};

// Measures pxarpack at one size. `dumpfmt` is kegsplit's -convert output, `dir` this
// size's work folder, `scale` the size factor (0.5, 1, 2). `comparisons`: run ImageMagick
// and nvcompress and the PSNR checks too. False (with the reason printed) on any failure.
bool MeasurePxarpack(const PxarSettings& settings, const std::string& dir, const std::string& dumpfmt, double scale,
                     bool comparisons, PxarFigures& figures);

// The figures, the targets' verdicts and the ratios last.
void PrintPxarReport(const std::vector<PxarFigures>& sizes, int runs);
