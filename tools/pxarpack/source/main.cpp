// pxarpack: packs the images below a scan directory into one PXAR texture archive.
#include <exception>

#include "BuildArchive.h"
#include "HeapSettings.h"
#include "platform/platformApp.h"

namespace
{
// Shuts the application down when main leaves, after the build or the usage line; the
// fatal paths end the process before it runs.
struct AppShutdownGuard
{
    AppShutdownGuard() = default;
    ~AppShutdownGuard() { zelPlatformApp::Get().Shutdown(); }
    AppShutdownGuard(const AppShutdownGuard&) = delete;
    AppShutdownGuard& operator=(const AppShutdownGuard&) = delete;
};
}

int main(int argc, char** argv)
{
    // Each image's buffers stay in the heap for the next image (glibc, unless the user
    // tunes the heap through the environment).
    KeepFreedImageBuffers();
    zelPlatformApp::SetProgramArgs(argc, argv);
    zelPlatformApp::Get().Init();
    AppShutdownGuard guard;
    try {
        return RunPxarpack(zelPlatformApp::GetArgs());
    } catch (const std::exception& error) {
        zelPlatformApp::ErrorFmt("Standard exception caught in zelPlatformApp::Main: {}\n", error.what());
    } catch (...) {
        zelPlatformApp::Get().Error("Exception of unknown type caught in zelPlatformApp::Main\n");
    }
}
