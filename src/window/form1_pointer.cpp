#include "window/form1.h"

namespace orvellis {

void Form1::HandPointer_MouseMove() {}

void Form1::ResetPointer_MouseMove() {}

}  // namespace orvellis
