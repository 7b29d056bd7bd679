// The parent project's own program: it uses the digest library, and is compiled as its project says.
#include "digest/MD5.h"

int main() { return StrMD5(AnsiString("abc")) == "900150983CD24FB0D6963F7D28E17F72" ? 0 : 1; }
