#include "window/form1.h"

#include <QApplication>

namespace orvellis {

void Form1::Form_Load() {}

void Form1::Form_Unload() { QApplication::exit(0); }

}  // namespace orvellis
