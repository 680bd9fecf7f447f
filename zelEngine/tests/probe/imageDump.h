#pragma once
// zel_probe's -image switch: an image file loaded through the engine, its decoded pixels
// and its DXT1 and DXT5 chains (mip maps, then compression) written to files, and one
// line per result with its size and a hash, for the comparison of Linux and Windows runs.

// Loads pszFile three times: writes pszOutPrefix + ".pixels", ".dxt1" and ".dxt5" and
// prints their lines. False when a file cannot be written.
bool zelProbeDumpImage(const char* pszFile, const char* pszOutPrefix);
