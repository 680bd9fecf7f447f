// An opendir-style directory listing that hands out UTF-8 entry names. The entries
// fill the directory slots of the platform table.
#pragma once

struct PlatformTable;
struct DirListing;
struct DirEntry;

DirListing* openDir(const char* path);
DirEntry* readDir(DirListing* listing);
int closeDir(DirListing* listing);
void rewindDir(DirListing* listing);
long tellDir(DirListing* listing);
void seekDir(DirListing* listing, long position);
const char* entryName(const DirEntry* entry);

// Puts the listing entries into the directory slots of `table`.
void InstallDirListing(PlatformTable& table);
