// Runs a fuzz target once over every file named on the command line (folders
// are read one level deep), so seed corpora replay in the ordinary test run
// without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize);

static void RunFile(const std::filesystem::path &APath)
{
    std::ifstream In(APath, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size());
}

int main(int argc, char **argv)
{
    size_t Count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path Arg(argv[i]);
        if (std::filesystem::is_directory(Arg)) {
            for (const auto &Entry : std::filesystem::directory_iterator(Arg))
                if (Entry.is_regular_file()) {
                    RunFile(Entry.path());
                    ++Count;
                }
        } else {
            RunFile(Arg);
            ++Count;
        }
    }
    std::printf("replayed %zu inputs\n", Count);
    return Count > 0 ? 0 : 1;
}
