// A stand-in installer: writes "<argument count>" to "$QUELOR_UPDATE_INSTALLER.ran".
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char**) {
    const char* installer = std::getenv("QUELOR_UPDATE_INSTALLER");
    if (installer == nullptr) return 3;
    std::FILE* marker = std::fopen((std::string(installer) + ".ran").c_str(), "w");
    if (marker == nullptr) return 4;
    // argc counts the program name too, so a start without arguments writes 1.
    std::fprintf(marker, "%d", argc);
    // Closing flushes the buffered number, so a failed write shows up here.
    return std::fclose(marker) == 0 ? 0 : 5;
}
