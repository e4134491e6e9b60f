// Compiled with one layer's include folder and VELK_PROBE naming a header: a header of a layer
// below must compile, one of a layer above must not be found.
#include VELK_PROBE

int main() { return 0; }
