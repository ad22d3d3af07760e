#include "window/form1.h"

namespace orvellis {

void Form1::PushButton1_Click() {}

void Form1::PushButton3_Click() {}

bool Form1::ListView1_OLEDragOver(const QMimeData*) { return false; }

void Form1::ListView1_OLEDragDrop(const QMimeData*) {}

}  // namespace orvellis
