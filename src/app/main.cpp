#include "platform/dialogs_qt.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    orvellis::QtDialogs dialogs;
    orvellis::InstallDialogs(&dialogs);
    orvellis::Form1 form;
    form.Form_Load();
    if (form.EndRequested()) return 0;
    form.show();
    return app.exec();
}
