#pragma once
// zel_probe -assertdialog: four failed assertions, each answered through dialog 2000 by a
// helper thread that finds the window captioned "Zel Assertion Failed", checks what
// controls 2004 to 2007 show and presses one button: "Break in Debugger" (no debugger:
// goes on), "Ignore This Assert", "Always Ignore This Assert" (the same site then fails
// again without a dialog), "Exit" (the process ends through abort). Every step prints a
// line; a dialog that does not come, or shows the wrong texts, ends the process with
// exit code 4. False where the platform has no dialog.
bool zelProbeAssertDialog();
