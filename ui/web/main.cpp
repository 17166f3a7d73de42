// The game in a web page. The page's script has put the map picture and the
// printer file kept by the browser into the in-memory file system before this
// runs.

#include "core/program.h"
#include "ui/platform.h"
#include "ui/web/web.h"

int main()
{
    SetPrinterPath("/LPT1.TXT");
    WebStart();
    int exitCode = RunProgram();
    WebFinished(exitCode);
    return exitCode;
}
