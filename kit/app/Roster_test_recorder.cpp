// A stand-in application for the roster's tests: records its process id and its arguments,
// each ended by a NUL, in the file $TS_RECORDER_OUT (written aside, then renamed into place).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* out = getenv("TS_RECORDER_OUT");
    if (!out)
        return 2;
    std::string record = std::to_string(getpid());
    record += '\0';
    for (int i = 1; i < argc; i++) {
        record += argv[i];
        record += '\0';
    }
    std::string aside = std::string(out) + ".part";
    FILE* file = fopen(aside.c_str(), "wb");
    if (!file)
        return 1;
    bool written = fwrite(record.data(), 1, record.size(), file) == record.size();
    if (fclose(file) != 0 || !written)
        return 1;
    return rename(aside.c_str(), out) == 0 ? 0 : 1;
}
