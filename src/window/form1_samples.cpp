#include "window/form1.h"

namespace orvellis {

void Form1::PushButton5_Click() {}

}  // namespace orvellis
