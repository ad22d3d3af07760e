#include "window/form1.h"

namespace orvellis {

void Form1::ListView1_KeyDown(int, int) {}

void Form1::ListView1_DblClick() {}

void Form1::PushButton4_Click() {}

void Form1::ListView1_MouseDown(int, int, int, int) {}

void Form1::ListView1_MouseMove(int, int, int, int) {}

void Form1::ListView1_MouseUp(int, int, int, int) {}

void Form1::ListView1_ItemClick() {}

}  // namespace orvellis
