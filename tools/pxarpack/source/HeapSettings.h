#pragma once
// The C heap's settings for a pxarpack run.

// With glibc: lets the heap serve blocks of up to 32 MiB (the most glibc allows) and keep up
// to 128 MiB of freed memory, so that the next image reuses the buffers of the last one (its
// file, pixels, mip chain and compressed chain) instead of taking fresh pages from the
// kernel and faulting them in again. Left alone when the user tunes the heap through the
// environment (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_ or GLIBC_TUNABLES), and
// elsewhere. Called once by pxarpack's main.
void KeepFreedImageBuffers();
