#include "app/Program.h"

int main(int argc, char** argv) { return tv::runProgram(argc, argv); }
