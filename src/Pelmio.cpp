// The program's entry: the application object, the main window, the loop.
#include "TApplication.h"
#include "uF_Main.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TF_Main F_Main;
    F_Main.show();
    return application.exec();
}
