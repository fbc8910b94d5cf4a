// playerexplorer: the desktop explorer of the player's external memory.

#include "StartUp.h"

int main(int argc, char* argv[]) { return explorer::runExplorer(argc, argv); }
