// Entry point of the display application.
#include "Platforms/K10/startup.h"

int main(int argc, char** argv) { return platform_main(argc, argv); }
