#include "app_main.h"

int main(int argc, char** argv) { return vexaro::runVexaro(argc, argv); }
