#include "window/form1.h"

namespace orvellis {

void Form1::PushButton2_Click() {}

}  // namespace orvellis
