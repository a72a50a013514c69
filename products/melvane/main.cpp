/*
 * Hands control to app::app_main, whose result becomes the process exit code.
 */
#include "app/app_main.hpp"

int main() { return app::app_main(); }
