// POSIX has no dialog resources: the assertion asks on the terminal instead.
#include "../assertDialogPress.h"

#include "platform/platformApp.h"

bool zelProbeAssertDialog()
{
    zelPlatformApp::WarningFmt("zel_probe: -assertdialog needs Windows dialogs\n");
    return false;
}
