// Compiled by the layering tests with one library's include directories: it includes the header
// named by VELMOFAX_PROBE_HEADER, as a source file of that library would.
#include VELMOFAX_PROBE_HEADER

int main() {
    return 0;
}
