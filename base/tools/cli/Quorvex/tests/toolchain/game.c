/* A small game for the toolchain tests: a few functions that call each other and one
   initialised table, which the linker places in a writable data segment. */

int scores[8] = {10, 20, 30, 40, 50, 60, 70, 80};

int AddValues(int a, int b) {
    return a + b;
}

int UpdatePlayer(int health, int damage) {
    int left = health - damage;
    return left < 0 ? 0 : left;
}

int CheckIntegrity(void) {
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum = AddValues(sum, scores[i]);
    }
    return sum == 360;
}

int main(void) {
    return UpdatePlayer(AddValues(3, 4), CheckIntegrity()) == 6 ? 0 : 1;
}
