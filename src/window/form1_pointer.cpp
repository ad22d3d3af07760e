// The window pointer doubles as the busy sign: 11 (hourglass) while a run or
// a folder scan works. The move handlers below switch between the hand over
// push buttons and the default pointer elsewhere, and never touch the
// hourglass.

#include "window/form1.h"

namespace orvellis {

void Form1::HandPointer_MouseMove() {
    if (MousePointer() == kPointerHourglass) return;
    SetMousePointer(kPointerCustom);
}

void Form1::ResetPointer_MouseMove() {
    if (MousePointer() == kPointerHourglass) return;
    SetMousePointer(kPointerDefault);
}

}  // namespace orvellis
