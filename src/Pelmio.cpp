// The program's entry: the application object, the main window, the loop.
#include "PelmioIcon.h"
#include "TApplication.h"
#include "uF_Main.h"

#include <cstdio>

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    application.setWindowIcon(PelmioIcon());
    try {
        TF_Main F_Main;
        F_Main.show();
        return application.exec();
    } catch (const std::exception& e) {
        // Only the making of the window can get here: every event handler's
        // error is shown where the event enters the game.
        std::fprintf(stderr, "%s\n", e.what());
        application.HandleException(e);
        return 1;
    }
}
