// The engine's registering static objects, in their start-up order. Objects of one unit
// are initialised in the order they are defined, so this one unit fixes the order of the
// registrations, and the exit-time destructors run in the reverse order. Registries are
// function-local statics created by their first registrant. The owners declare these
// objects extern and keep their behaviour; each numbered place below is one step of
// start-up. The constant-initialised singletons (application, console, file system,
// directory factory, timer) need no initialiser to be usable from any place.
#include "reduda/cmdSystem.h"
#include "reduda/cvar.h"
#include "reduda/log.h"
#include "reduda/logMainThread.h"
#include "reduda/parallel/jobSystem.h"
#include "platform/platformThread.h"
#include "reduda/memory/crashLog.h"
#include "reduda/memory/taggedMemory.h"
#include "reduda/image/imageFormats/imagePolicyBMP.h"
#include "reduda/image/imageFormats/imagePolicyDDS.h"
#include "reduda/image/imageFormats/imagePolicyJPG.h"
#include "reduda/image/imageFormats/imagePolicyPNG.h"
#include "reduda/image/imageFormats/imagePolicyPCX.h"
#include "reduda/image/imageFormats/imagePolicyTGA.h"
#include "reduda/image/imageFormats/imagePolicyTIM.h"
#include "reduda/zelAssertIgnoreList.h"

// 1. Log channel "zel" (file "zeldefault.log"), creating the log singleton. The thread
//    running this first initialiser is the main thread.
const zelMainThreadRecorder g_mainThreadRecorder;
zelRegisteredLogChannel g_logChannelZel("zel", "zeldefault.log", 0);

// 2. Assertion ignore list: registers its destructor.
constinit zelAssertIgnoreList g_assertIgnoreList;

// 3. Command system: created here, its address published.
zelCmdSystem* g_pCmdSystem = &zelCmdSystem::Get();

// 4. Commands "listcmds", "find".
zelCmd g_cmdListCmds("listcmds", &zelCmd_ListCmds);
zelCmd g_cmdFind("find", &zelCmd_Find);

// 5. Log channel "cvar" (file "zelcvar.log").
zelRegisteredLogChannel g_logChannelCvar("cvar", "zelcvar.log", 0);

// 6. Console variable "developer", creating the console-variable manager.
zelCvar developer("developer", 0x11, "0", "Developer mode", &zelDeveloperChanged);

// 7. Commands "listvars", "seta", "toggle".
zelCmd g_cmdListVars("listvars", &zelCmd_ListVars);
zelCmd g_cmdSetA("seta", &zelCmd_SetA);
zelCmd g_cmdToggle("toggle", &zelCmd_Toggle);

// 8. Console variables of the log.
zelCvar log_separateLogfile("log_separateLogfile", 0x11, "0",
                            "If true, each log channel is written to its own file.  Must be set on boot.");
zelCvar log_logStringFunc("log_logStringFunc", 0x11, "0",
                          "If true, write function names instead of file:line combinations to default log string.");

// 9. Image policies "bmp", "dds", "jpg", "pcx", "png", "tga", "tim", creating the policy map.
zelImagePolicyRegistration g_registerImagePolicyBMP("bmp", g_imagePolicyBMP);
zelImagePolicyRegistration g_registerImagePolicyDDS("dds", g_imagePolicyDDS);
zelImagePolicyRegistration g_registerImagePolicyJPG("jpg", g_imagePolicyJPG);
zelImagePolicyRegistration g_registerImagePolicyPCX("pcx", g_imagePolicyPCX);
zelImagePolicyRegistration g_registerImagePolicyPNG("png", g_imagePolicyPNG);
zelImagePolicyRegistration g_registerImagePolicyTGA("tga", g_imagePolicyTGA);
zelImagePolicyRegistration g_registerImagePolicyTIM("tim", g_imagePolicyTIM);

// (10 and 11, the math constants and the random engine, hold objects nothing reads.)

// 12. Memory tags "static", "auto", "object", then the tagged memory's destructor.
zelMemoryHeap g_heapStatic("static");
zelMemoryHeap g_heapAuto("auto");
zelMemoryHeap g_heapObject("object");
zelTaggedMemory g_taggedMemory;

// 13. Console variable of the crash log.
zelCvar win_mdmpwithheap("win_mdmpwithheap", 0x11, "0", "");
//     The crash writer, installed as the job guard's filter; its destructor closes an
//     archive a run left open.
zelCrashLog g_crashLog;

// 14. The base path.
zelCvar zf_basepath("zf_basepath", 0x8, "", "Base file path to look for files");

// 15. Application object (constant data; its unit registers its destructor).

// 16. Directory factory (constant data; the instance pointer is constant-initialised).

// 17. File system (constant data; its unit registers its destructor).

// 18. Windows page allocator.
//     The platform's allocator is constant data in its unit (platformPageAllocatorWindows
//     or platformPageAllocatorPosix) and registers its destructor there.

// 19. Thread object: records the main thread (the object itself is constant data of the
//     platform's class).
const zelMainThreadRecording g_mainThreadRecording;

// 20. Console variables of thread affinity.
zelCvar win_allowmanualaffinitymask(
    "win_allowmanualaffinitymask", 0x11, "0",
    "If 0, then let the OS deal with scheduling, if not then affinity mask is set by the engine");
zelCvar win_numanode("win_numanode", 0x12, "0",
                     "Specifies the desired NUMA Node to use on the system to keep all threads on the same node. -1 "
                     "skips this and allows allocation on any thread.");

// 21. Console variables of the job system.
zelCvar jobs_enable("jobs_enable", 0x11, "1", "Enables tasks to be distributed into job threads for performance");
zelCvar jobs_concurrentThreads("jobs_concurrentThreads", 0x12, "-1",
                               "Specifies number of concurrent threads to process jobs. if none specified then all "
                               "jobs are executed immediately. (Requires restart)");

// 22. Job system: the queue and the pool, no workers until zelPlatformApp::Init.
zelJobSystemLocal g_jobSystem;

// (23, an empty engine string, holds nothing anyone reads.)

// 24. Preprocessor hooks (constant data in reduda/fileIO/mcppMemFile.cpp).

// 25. Command "terminate".
zelCmd g_cmdTerminate("terminate", &zelCmd_Terminate);

// 26. Log channel "file" (file "zelfile.log").
zelRegisteredLogChannel g_logChannelFile("file", "zelfile.log", 0);

// 27. Generic page allocator.
//     Constant data in platform/platformPageAllocator.cpp, which registers its destructor.

// 28. pxarpack's strings scanDirectory, outputFile (declared in pxarpack's BuildArchive.h).
constinit zelStr scanDirectory;
constinit zelStr outputFile;

// 29. jsoncpp's own statics.
