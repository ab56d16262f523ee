// Prints the program folder and its parent as the running executable sees them.
#include "packages/Folders.h"
#include "packages/TextConversion.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

int main()
{
    _setmode(_fileno(stdout), _O_BINARY);
    std::printf("%s\n%s\n", WideToAnsi(GetModuleDir()).c_str(), WideToAnsi(GetParentDir()).c_str());
    return 0;
}
