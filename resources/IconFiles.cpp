// Writes the icon theme's files for installing: OUT/NxN/apps/tunestrand.png at every size a
// desktop asks for. Run by the build; usage: tunestrand-icons OUT
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "IconImage.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tunestrand-icons OUT\n", stderr);
        return 2;
    }
    for (int size : {16, 32, 48, 64, 128}) {
        std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
        mkdir(argv[1], 0755);
        mkdir(folder.c_str(), 0755);
        folder += "/apps";
        mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/tunestrand.png";
        const std::string png = icon_png(size);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fclose(file) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
