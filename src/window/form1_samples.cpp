#include "common/error_trap.h"
#include "window/form1.h"
#include "window/samples.h"

namespace orvellis {

SampleServices Form1::Samples() const { return {s_.settings, s_.dialogs, s_.pump, s_.programFolder}; }

void Form1::PushButton5_Click() {
    // Loading the samples does not wait for a run or a scan to finish: it
    // only appends entries.
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.PushButton5_Click ");
    trap.Do(100, [&] { LoadSampleFiles(*ListView1, Samples(), this); });
}

}  // namespace orvellis
