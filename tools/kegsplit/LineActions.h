// The line specials of the legacy maps whose behaviour depends on their number,
// written by -linespecs as ./dumpfmt/defs/lines.txt: one entry per special number,
// with a title and an activation prefix.
#pragma once

// Creates ./dumpfmt/defs and writes lines.txt in text mode. True when every entry was
// written and the file closed; a failure leaves no file.
bool WriteLineSpecs();
