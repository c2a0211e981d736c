// The program that builds the tests' shared precompiled header; it does nothing.
int main() {
    return 0;
}
