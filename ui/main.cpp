// The program: the application, its main window and the event loop. The
// program reads no command line and no file.
#include "Application.h"
#include "TorvelAngleUnit.h"

int main(int argc, char** argv)
{
    TTorvelApplication application(argc, argv);
    LoadWindowFonts();
    InstallMessageBoxReporter();

    TorvelAngleForm = TTorvelAngleForm::Create();
    TorvelAngleForm->show();
    const int status = application.exec();
    delete TorvelAngleForm;
    TorvelAngleForm = nullptr;
    return status;
}
