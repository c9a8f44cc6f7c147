// Entry point of the lumo program (filled in with the application object).
int main() { return 0; }
