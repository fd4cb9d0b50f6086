// Plays a sound file by PlaySound and returns from main when its standard input closes, whether
// or not the sound still plays (the sound tests look at how such a process ends).
//   sound-probe FILE

#include <unistd.h>

#include "os/Sound.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    if (!PlaySound(argv[1], nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT))
        return 1;
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
