// kqpage: a small host of kqbitmapio for the command line.
//
//   kqpage info FILE...    prints what the information query reports of each file
//
// It uses only the library's public interface, as any host would.
#include <cstdio>
#include <cstring>

#include "kqbitmapio.h"

namespace {

const char* ResultName(WORD code) {
    switch (code) {
        case RC_NO_MEMORY: return "no memory";
        case RC_OPEN_FAILED: return "cannot open";
        case RC_READ_FAILED: return "too short, or the page is missing";
        case RC_BAD_FORMAT: return "not a BMP file or page container";
        case RC_UNSUPPORTED: return "not a bilevel page";
        default: return "unknown result";
    }
}

int PrintInformation(const char* path) {
    ImageInf info{};
    WORD result = 0;
    if (!GetImageInf(path, &info, &result)) {
        std::printf("%s: refused, result %u (%s)\n", path, result, ResultName(result));
        return 1;
    }
    std::printf("%s: %u x %u, %u bit, %u x %u dpi, %u page%s\n", path, info.wWidth, info.wHeight,
                info.wBitCount, info.wXRes, info.wYRes, info.wPageCount,
                info.wPageCount == 1 ? "" : "s");
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: kqpage info FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (std::strcmp(argv[1], "info") == 0) {
        int refused = 0;
        for (int i = 2; i < argc; ++i) refused += PrintInformation(argv[i]);
        return refused == 0 ? 0 : 1;
    }
    return Usage();
}
