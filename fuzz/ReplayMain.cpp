// Replays fuzz targets' seed corpora once, without libFuzzer, so they run in
// the ordinary tests. Every target is compiled into this one program under a
// name of its own (FuzzTargets.inc, made by the build, lists them):
//   FuzzReplay <target> <file or folder>...
// runs the target once over every file named (folders are read one level
// deep).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using TFuzzTarget = int (*)(const uint8_t *AData, size_t ASize);

#define TREVALO_FUZZ_TARGET(Name) extern "C" int TrevaloFuzz_##Name(const uint8_t *AData, size_t ASize);
#include "FuzzTargets.inc"
#undef TREVALO_FUZZ_TARGET

namespace {

struct TTarget {
    const char *Name;
    TFuzzTarget Run;
};

const TTarget kTargets[] = {
#define TREVALO_FUZZ_TARGET(Name) {#Name, TrevaloFuzz_##Name},
#include "FuzzTargets.inc"
#undef TREVALO_FUZZ_TARGET
};

void RunFile(TFuzzTarget ATarget, const std::filesystem::path &APath)
{
    std::ifstream In(APath, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    ATarget(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size());
}

}  // namespace

int main(int argc, char **argv)
{
    TFuzzTarget Target = nullptr;
    for (const TTarget &T : kTargets)
        if (argc > 1 && std::strcmp(argv[1], T.Name) == 0)
            Target = T.Run;
    if (!Target) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...; the targets:\n", argv[0]);
        for (const TTarget &T : kTargets)
            std::fprintf(stderr, "  %s\n", T.Name);
        return 2;
    }
    size_t Count = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path Arg(argv[i]);
        if (std::filesystem::is_directory(Arg)) {
            for (const auto &Entry : std::filesystem::directory_iterator(Arg))
                if (Entry.is_regular_file()) {
                    RunFile(Target, Entry.path());
                    ++Count;
                }
        } else {
            RunFile(Target, Arg);
            ++Count;
        }
    }
    std::printf("replayed %zu inputs\n", Count);
    return Count > 0 ? 0 : 1;
}
