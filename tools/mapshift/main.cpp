// mapshift: converts classic binary map WADs and their scripts into UDMF map WADs.
#include "MapDriver.h"

int main(int argc, char** argv)
{
    return MapShiftMain(argc, argv);
}
