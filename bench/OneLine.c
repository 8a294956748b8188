/* The floor of a playlist's fixed cost: a C program that opens the file it is given and writes
 * one line to it, as "tunestrand -o FILE SONG" does for one song.
 *
 *     bench_one_line FILE LINE
 */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    size_t length = strlen(argv[2]);
    char line[4097];
    if (length >= sizeof line)
        return 1;
    memcpy(line, argv[2], length);
    line[length] = '\n';
    int written = write(fd, line, length + 1) == (ssize_t)(length + 1);
    return close(fd) == 0 && written ? 0 : 1;
}
