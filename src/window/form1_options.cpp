#include "window/form1.h"

namespace orvellis {

void Form1::Option1_Click() {}

void Form1::Option2_Click() {}

void Form1::Text1_Change() {}

void Form1::Text2_Change() {}

void Form1::Text1_LostFocus() {}

void Form1::PushButton7_Click() {}

}  // namespace orvellis
