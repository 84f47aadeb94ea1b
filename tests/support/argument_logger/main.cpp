// A stand-in program for launcher tests: writes every argument it was given,
// its own name first, each ended by a NUL, to the file named by
// CVN_ARGUMENT_LOG. The file appears whole (written aside, then renamed), so a
// test may wait for it to exist.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* log = std::getenv("CVN_ARGUMENT_LOG");
    if (!log)
        return 2;
    const std::string part = std::string(log) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return 3;
    for (int i = 0; i < argc; ++i) {
        const std::string argument(argv[i]);
        std::fwrite(argument.data(), 1, argument.size() + 1, file);
    }
    if (std::fclose(file) != 0 || std::rename(part.c_str(), log) != 0)
        return 4;
    return 0;
}
