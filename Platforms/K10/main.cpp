// Entry point of the display application.
int main() { return 0; }
